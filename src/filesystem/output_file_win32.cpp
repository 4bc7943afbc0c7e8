// Writing on Windows: the C runtime's text mode turns each line feed into CR LF itself.
#include "filesystem/output_file.h"

std::size_t OutputFile::writeBytes(std::FILE* stream, const std::string&, const void* data,
                                   std::size_t count) {
  return std::fwrite(data, 1, count, stream);
}

// Windows keeps no FIFO or device among the entries of a folder: the C runtime opens a plain
// file or a folder's name, which it refuses.
std::FILE* OutputFile::openStreamAt(const std::string& path, const std::string& mode) {
  return std::fopen(path.c_str(), mode.c_str());
}
