// The console's end of the program's texts: the run writes them in Windows-1251, as the log gets
// them, into an output stream over a ConsoleWriter, and the writer brings them to the console in
// the form that the console reads.
#pragma once

#include <cstddef>
#include <ostream>
#include <streambuf>

// Holds the text written to it until a flush (std::endl, std::flush), until 1,024 bytes wait, or
// until it ends, and then passes it on whole, in pieces of at most 1,024 bytes, so that no text is
// cut. A failed write makes the stream over it bad; the run goes on.
class ConsoleWriter : public std::streambuf {
 public:
  // Passes the text on to `byteStream` in the console's character set (toConsoleText): the way
  // for a standard output that goes to a file or a pipe, and for tests that capture the console.
  explicit ConsoleWriter(std::ostream& byteStream);

  // The writer for the program's standard output, `standardOutput` being the stream on it
  // (std::cout). Where standard output is a console that takes text as characters (Windows,
  // when GetConsoleMode succeeds), the text goes to it as UTF-16, which reads right whatever the
  // system's language; everywhere else it goes to `standardOutput` as bytes, as above. A
  // standard output whose reader has gone fails each write from then on (the program's start,
  // catchInterruptions, keeps such a write from ending the program).
  static ConsoleWriter forStandardOutput(std::ostream& standardOutput);

  ~ConsoleWriter() override;
  ConsoleWriter(const ConsoleWriter&) = delete;
  ConsoleWriter& operator=(const ConsoleWriter&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  ConsoleWriter(std::ostream& byteStream, bool toConsole);
  bool writeHeld();

  static constexpr std::size_t heldSize = 1024;
  std::ostream& byteStream_;
  bool toConsole_;
  // One byte more than is held, for the zero that ends the text handed to toConsoleText.
  char held_[heldSize + 1];
};

// The platform's half of ConsoleWriter. Whether standard output is a console that takes text as
// characters (POSIX: never; a terminal reads bytes in its locale's character set).
bool standardOutputTakesCharacters();

// Writes `length` bytes of Windows-1251 text to the console of standard output as characters;
// false when the console does not take them all. Only where standardOutputTakesCharacters().
bool writeCharactersToConsole(const char* windows1251Text, std::size_t length);
