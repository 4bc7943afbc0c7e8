// The console's end of the program's texts: the run writes them in Windows-1251, as the log gets
// them, to a Console, and the program's console, a ConsoleWriter, brings them to the console in
// the form that the console reads.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "text/console.h"

// Holds the text written to it until a flush (Console::endl, Console::flush), until 1,024 bytes
// wait, or until it ends, and then passes it on whole, in pieces of at most 1,024 bytes, so that no
// text is cut. A failed write makes the console bad (Console::good); the run goes on.
class ConsoleWriter : public Console {
 public:
  // Takes the bytes that the writer passes on; false when it did not take them all.
  using ByteOutput = std::function<bool(const std::string& bytes)>;

  // Passes the text on to `bytes` in the console's character set (toConsoleText): the way for a
  // standard output that goes to a file or a pipe, and for tests that capture the console.
  explicit ConsoleWriter(ByteOutput bytes);

  // The writer for the program's standard output, `standardOutput` taking the bytes for it
  // (writeToStandardOutput). Where standard output is a console that takes text as characters
  // (Windows, when GetConsoleMode succeeds), the text goes to it as UTF-16, which reads right
  // whatever the system's language; everywhere else it goes to `standardOutput` as bytes, as
  // above. A standard output whose reader has gone fails each write from then on (the program's
  // start, catchInterruptions, keeps such a write from ending the program).
  static ConsoleWriter forStandardOutput(ByteOutput standardOutput);

  ~ConsoleWriter() override;

 protected:
  bool take(const char* text, std::size_t length) override;
  bool pass() override;

 private:
  ConsoleWriter(ByteOutput bytes, bool toConsole);
  bool writeHeld();

  static constexpr std::size_t heldSize = 1024;
  ByteOutput bytes_;
  bool toConsole_;
  std::size_t heldLength_ = 0;
  // One byte more than is held, for the zero that ends the text handed to toConsoleText.
  char held_[heldSize + 1];
};

// The program's standard output as ConsoleWriter::forStandardOutput takes it: the C library's
// stdout, written and flushed at once, so that each flush of the console reaches the system
// before the run goes on. False when the C library did not take every byte or could not flush.
bool writeToStandardOutput(const std::string& bytes);

// The platform's half of ConsoleWriter. Whether standard output is a console that takes text as
// characters (POSIX: never; a terminal reads bytes in its locale's character set).
bool standardOutputTakesCharacters();

// Writes `length` bytes of Windows-1251 text to the console of standard output as characters;
// false when the console does not take them all. Only where standardOutputTakesCharacters().
bool writeCharactersToConsole(const char* windows1251Text, std::size_t length);
