// A test switch of the simulated key: a digest of every update text that hasp_update receives,
// so that a test can tell that the key got the whole install text of a large update without the
// key keeping it. FNV-1a over 64 bits finds a part dropped or changed by mistake; it is no
// defence against a text made to match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// FNV-1a, 64 bits, over a text fed in pieces: the same value however the text is split.
class TextDigest {
 public:
  void add(const char* data, std::size_t size);
  void add(const std::string& text) { add(text.data(), text.size()); }

  // The text's length and digest as one line: the length in decimal, a blank, the digest as 16
  // lowercase hexadecimal digits, a line feed.
  std::string line() const;

 private:
  std::uint64_t value_ = 0xcbf29ce484222325u;
  std::uint64_t size_ = 0;
};

// The environment variable that switches the record on: it names the file that the lines go to.
inline constexpr char updateDigestsVariable[] = "SIMKEY_UPDATE_DIGESTS";

// Appends the digest line of `updateText` (zero-terminated) to the file that
// SIMKEY_UPDATE_DIGESTS names; does nothing when it is unset or empty. A file that cannot be
// written gets no line, which the test that asked for it sees.
void recordUpdateDigest(const char* updateText);
