/*
 * Words are tracked as offsets into the copy: strspn passes over separators, strcspn measures the
 * word, and takeWord stores its end, from which next() resumes.
 */
#include "text/word_tokenizer.h"

#include <cstring>

namespace {

const char wordSeparators[] = " \t\n";

}  // namespace

WordTokenizer::WordTokenizer(const char* text) { reset(text); }

void WordTokenizer::reset(const char* text) {
  copy_.reset();
  scan_ = nullptr;
  token_.clear();
  wordEnd_ = 0;
  wordStart_ = 0;
  skipChars_ = wordSeparators;
  endChars_ = wordSeparators;
  // A null text leaves scan_ null, which makes next() return at once.
  if (!text) return;

  const std::size_t size = std::strlen(text) + 1;
  copy_ = std::make_unique<char[]>(size);
  std::memcpy(copy_.get(), text, size);
  scan_ = copy_.get();

  // For "  one" this skips 2 characters and takes 3, so wordEnd_ becomes 5.
  const int skipped = static_cast<int>(std::strspn(scan_, skipChars_.c_str()));
  takeWord(skipped, static_cast<int>(std::strcspn(scan_ + skipped, endChars_.c_str())));
}

void WordTokenizer::next() {
  if (!scan_) return;
  int position = wordEnd_;
  // The character after a word is one that ended it; the terminating zero must not be passed.
  if (scan_[position] != '\0') ++position;
  // On the terminating zero both spans are 0, so the word is empty and wordEnd_ stays put however
  // often this is called.
  const int start = position + static_cast<int>(std::strspn(scan_ + position, skipChars_.c_str()));
  takeWord(start, static_cast<int>(std::strcspn(scan_ + start, endChars_.c_str())));
}

bool WordTokenizer::tokenEquals(int n, const std::string& other) const {
  if (n > 0 && token_.size() > static_cast<std::size_t>(n)) {
    // All of `other` takes part, so with n 3 the word "March" equals "Mar" but not "Marc".
    return token_.compare(0, static_cast<std::size_t>(n), other) == 0;
  }
  return token_ == other;
}

void WordTokenizer::takeWord(int start, int length) {
  token_.assign(scan_ + start, static_cast<std::size_t>(length));
  wordStart_ = start;
  wordEnd_ = start + length;
}
