#include "simkey/update_digest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void TextDigest::add(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    value_ ^= static_cast<unsigned char>(data[i]);
    value_ *= 0x100000001b3u;
  }
  size_ += size;
}

std::string TextDigest::line() const {
  std::string hexadecimal(16, '0');
  for (int i = 15, shift = 0; i >= 0; --i, shift += 4) {
    hexadecimal[i] = "0123456789abcdef"[(value_ >> shift) & 0xf];
  }
  return std::to_string(size_) + " " + hexadecimal + "\n";
}

void recordUpdateDigest(const char* updateText) {
  const char* path = std::getenv(updateDigestsVariable);
  if (path == nullptr || *path == '\0' || updateText == nullptr) return;
  TextDigest digest;
  digest.add(updateText, std::strlen(updateText));
  const std::string line = digest.line();
  // One write of the whole line to a file opened for appending: the lines of calls from several
  // processes stay whole.
  std::FILE* file = std::fopen(path, "ab");
  if (file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}
