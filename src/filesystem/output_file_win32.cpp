// Writing on Windows: the C runtime's text mode turns each line feed into CR LF itself.
#include "filesystem/output_file.h"

std::size_t OutputFile::writeBytes(std::FILE* stream, const std::string&, const void* data,
                                   std::size_t count) {
  return std::fwrite(data, 1, count, stream);
}
