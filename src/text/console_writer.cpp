#include "text/console_writer.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "text/console_text.h"

ConsoleWriter::ConsoleWriter(ByteOutput bytes) : ConsoleWriter(std::move(bytes), false) {}

ConsoleWriter::ConsoleWriter(ByteOutput bytes, bool toConsole)
    : bytes_(std::move(bytes)), toConsole_(toConsole) {}

ConsoleWriter ConsoleWriter::forStandardOutput(ByteOutput standardOutput) {
  return ConsoleWriter(std::move(standardOutput), standardOutputTakesCharacters());
}

ConsoleWriter::~ConsoleWriter() {
  // A destructor must not throw: text that cannot be converted for lack of memory is lost from
  // the console only; the log has every report.
  try {
    writeHeld();
  } catch (const std::bad_alloc&) {
  }
}

bool ConsoleWriter::take(const char* text, std::size_t length) {
  while (length > 0) {
    // A full piece goes on when more text comes, not before: text that ends at its end waits
    // for the flush like any other.
    if (heldLength_ == heldSize && !writeHeld()) return false;
    const std::size_t part = length < heldSize - heldLength_ ? length : heldSize - heldLength_;
    std::memcpy(held_ + heldLength_, text, part);
    heldLength_ += part;
    text += part;
    length -= part;
  }
  return true;
}

bool ConsoleWriter::pass() { return writeHeld(); }

bool ConsoleWriter::writeHeld() {
  const std::size_t length = heldLength_;
  heldLength_ = 0;
  if (length == 0) return true;
  if (toConsole_) return writeCharactersToConsole(held_, length);
  // Windows-1251 has one byte per character, so a piece ends between two characters wherever it
  // ends, and each converts alone.
  held_[length] = '\0';
  return bytes_(toConsoleText(held_));
}

bool writeToStandardOutput(const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
         std::fflush(stdout) == 0;
}
