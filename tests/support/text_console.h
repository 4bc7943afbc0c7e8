// For tests: a console that keeps every text written to it as the run wrote it, in Windows-1251,
// at once; it holds nothing back for a flush, as the program's console does.
#pragma once

#include <cstddef>
#include <string>

#include "text/console.h"

class TextConsole : public Console {
 public:
  // The text written so far; and, as an output string stream has it, its replacement.
  std::string str() const { return text_; }
  void str(const std::string& text) { text_ = text; }

 protected:
  bool take(const char* text, std::size_t length) override {
    text_.append(text, length);
    return true;
  }
  bool pass() override { return true; }

 private:
  std::string text_;
};
