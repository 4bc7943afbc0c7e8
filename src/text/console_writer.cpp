#include "text/console_writer.h"

#include <new>

#include "text/console_text.h"

ConsoleWriter::ConsoleWriter(std::ostream& byteStream) : ConsoleWriter(byteStream, false) {}

ConsoleWriter::ConsoleWriter(std::ostream& byteStream, bool toConsole)
    : byteStream_(byteStream), toConsole_(toConsole) {
  setp(held_, held_ + heldSize);
}

ConsoleWriter ConsoleWriter::forStandardOutput(std::ostream& standardOutput) {
  return ConsoleWriter(standardOutput, standardOutputTakesCharacters());
}

ConsoleWriter::~ConsoleWriter() {
  // A destructor must not throw: text that cannot be converted for lack of memory is lost from
  // the console only; the log has every report.
  try {
    writeHeld();
  } catch (const std::bad_alloc&) {
  }
}

ConsoleWriter::int_type ConsoleWriter::overflow(int_type c) {
  if (!writeHeld()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int ConsoleWriter::sync() { return writeHeld() ? 0 : -1; }

bool ConsoleWriter::writeHeld() {
  const std::size_t length = static_cast<std::size_t>(pptr() - pbase());
  setp(held_, held_ + heldSize);
  if (length == 0) return true;
  if (toConsole_) return writeCharactersToConsole(held_, length);
  // Windows-1251 has one byte per character, so a piece ends between two characters wherever it
  // ends, and each converts alone.
  held_[length] = '\0';
  byteStream_ << toConsoleText(held_);
  byteStream_.flush();
  return byteStream_.good();
}
