// Writing on POSIX, whose file library has no text mode: the line feeds of a file opened in text
// mode are turned into CR LF here, so that the log's bytes are the same as on Windows.
//
// The stored bytes go to the file in one write(2), past the (unbuffered) stream: a file opened
// with "a" has O_APPEND, so two runs that append to one log at once put each report whole after
// the other, never one's lines inside the other's.
#include "filesystem/output_file.h"

#include <unistd.h>

#include <cerrno>

namespace {

// One write of all the bytes; the count that reached the file, 0 after an error.
std::size_t writeOnce(std::FILE* stream, const char* bytes, std::size_t count) {
  ssize_t written = 0;
  do {
    written = ::write(fileno(stream), bytes, count);
  } while (written < 0 && errno == EINTR);
  return written < 0 ? 0 : static_cast<std::size_t>(written);
}

}  // namespace

std::FILE* OutputFile::openFile(const std::string& path, const std::string& mode) {
  return std::fopen(path.c_str(), mode.c_str());
}

std::size_t OutputFile::writeBytes(std::FILE* stream, const std::string& mode, const void* data,
                                   std::size_t count) {
  const char* bytes = static_cast<const char*>(data);
  if (mode.find('b') != std::string::npos || count == 0) return writeOnce(stream, bytes, count);
  std::string stored;
  stored.reserve(count + count / 16);
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == '\n') stored += '\r';
    stored += bytes[i];
  }
  const std::size_t written = writeOnce(stream, stored.data(), stored.size());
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
