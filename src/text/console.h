// The console as the run writes to it: texts in Windows-1251, as the log gets them, passed on at
// each flush. The program's console is a ConsoleWriter (console_writer.h), which brings them to
// the console in the form that the console reads; a test keeps them as they come.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// Written to as an output stream is, with << and the console's own endl and flush, but no
// std::ostream: the first stream or stream buffer that a process makes sets up the C++ library's
// locale, some forty facets, and a program that refers to a stream at all (std::endl included)
// carries that code and its tables, whose relocations the loader applies at every start. Both
// together cost some 250 microseconds of processor time a start where this was measured, on a
// machine where /bin/true takes 650. The run's texts need none of it: they are bytes, converted
// for the console by the program's own code.
class Console {
 public:
  Console() = default;
  virtual ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // `console << text << Console::flush` passes on the text held; `<< Console::endl` ends the
  // line first, as std::flush and std::endl do on a stream.
  enum Control { flush, endl };

  Console& operator<<(const std::string& text) { return put(text.data(), text.size()); }
  Console& operator<<(const char* text) { return put(text, std::strlen(text)); }
  Console& operator<<(Control control) {
    if (control == endl) put("\n", 1);
    if (good_ && !pass()) good_ = false;
    return *this;
  }

  // False from the first text that was lost on: nothing more is passed on after it, as an output
  // stream stops at its first failure.
  bool good() const { return good_; }
  bool bad() const { return !good_; }

 protected:
  // Takes `length` bytes of text; false when they, or text held before them, are lost.
  virtual bool take(const char* text, std::size_t length) = 0;
  // Passes on the text held; false when it is lost.
  virtual bool pass() = 0;

 private:
  Console& put(const char* text, std::size_t length) {
    if (good_ && !take(text, length)) good_ = false;
    return *this;
  }

  bool good_ = true;
};
