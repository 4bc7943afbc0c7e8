// WordTokenizer: splits a text into words separated by blanks, tabs and line feeds. It works on
// its own copy of the text, so the caller's text need not outlive it.
#pragma once

#include <memory>
#include <string>

class WordTokenizer {
 public:
  // Takes a copy of `text` and moves to its first word. A null text has no words.
  explicit WordTokenizer(const char* text);
  WordTokenizer(const WordTokenizer&) = delete;
  WordTokenizer& operator=(const WordTokenizer&) = delete;

  // Drops the current text, takes a copy of `text` and moves to its first word.
  void reset(const char* text);

  // Moves to the following word; at the end of the text the word is empty, and stays empty.
  void next();

  // The current word; empty at the end of the text.
  std::string token() const { return token_; }

  // Whether the current word equals `other` exactly, byte for byte. When `n` is above 0 and the
  // word is longer than `n` characters, only its first `n` characters are compared.
  bool tokenEquals(int n, const std::string& other) const;

 private:
  // Makes the `length` characters at `start` of the copy the current word.
  void takeWord(int start, int length);

  std::unique_ptr<char[]> copy_;  // the tokenizer's own copy of the text, or none
  const char* scan_ = nullptr;    // the text the words are taken from: always copy_'s text
  std::string token_;
  std::string skipChars_;  // passed over before a word
  std::string endChars_;   // end a word
  int wordEnd_ = 0;        // offset in the copy just after the current word
  int wordStart_ = 0;      // offset in the copy of the current word's first character
};
