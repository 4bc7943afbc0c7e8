// Writing on POSIX, whose file library has no text mode: the line feeds of a file opened in text
// mode are turned into CR LF here, so that the log's bytes are the same as on Windows.
#include "files/output_file.h"

std::size_t OutputFile::writeBytes(std::FILE* stream, const std::string& mode, const void* data,
                                   std::size_t count) {
  if (mode.find('b') != std::string::npos || count == 0) {
    return std::fwrite(data, 1, count, stream);
  }
  const char* bytes = static_cast<const char*>(data);
  std::string stored;
  stored.reserve(count + count / 16);
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == '\n') stored += '\r';
    stored += bytes[i];
  }
  const std::size_t written = std::fwrite(stored.data(), 1, stored.size(), stream);
  if (written == stored.size()) return count;

  // A short write counts the data bytes whose stored form reached the file whole, as a text-mode
  // library would.
  std::size_t storedBytes = 0;
  std::size_t dataBytes = 0;
  while (dataBytes < count) {
    const std::size_t width = bytes[dataBytes] == '\n' ? 2 : 1;
    if (storedBytes + width > written) break;
    storedBytes += width;
    ++dataBytes;
  }
  return dataBytes;
}
