// The writer over a stream of bytes, the way of a redirected standard output; the conversion of
// Cyrillic is the platforms' and is tested beside their files.
#include "text/console_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ASCII, which every console's character set keeps as it is, with no two neighbours alike, so
// that a byte lost, doubled or moved at a piece's edge shows.
std::string asciiText(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += i % 61 == 60 ? '\n' : static_cast<char>('!' + (i * 7) % 90);
  }
  return text;
}

// What the writer passes on, piece by piece; a piece that it refuses is not kept.
struct Pieces {
  std::vector<std::string> taken;
  bool refuse = false;
  ConsoleWriter::ByteOutput output() {
    return [this](const std::string& bytes) {
      if (refuse) return false;
      taken.push_back(bytes);
      return true;
    };
  }
  std::string text() const {
    std::string all;
    for (const std::string& piece : taken) all += piece;
    return all;
  }
};

}  // namespace

TEST(ConsoleWriter, HoldsTheTextUntilAFlush) {
  Pieces bytes;
  ConsoleWriter console(bytes.output());

  console << "held";
  EXPECT_EQ(bytes.text(), "");
  console << Console::flush;
  EXPECT_EQ(bytes.text(), "held");
  console << " line" << Console::endl;
  EXPECT_EQ(bytes.text(), "held line\n");
  // Each flush passes on what it holds as one piece; a flush with nothing held, nothing.
  console << Console::flush << Console::endl;
  EXPECT_EQ(bytes.taken, (std::vector<std::string>{"held", " line\n", "\n"}));
}

TEST(ConsoleWriter, PassesLongTextOnWholeAndInOrder) {
  // The writer holds 1,024 bytes; toConsoleText converts at most 64,999 at a time.
  for (std::size_t length : {1023u, 1024u, 1025u, 2049u, 70000u}) {
    SCOPED_TRACE(length);
    Pieces bytes;
    ConsoleWriter console(bytes.output());
    const std::string text = asciiText(length);

    console << text << Console::flush;

    EXPECT_EQ(bytes.text(), text);
    EXPECT_TRUE(console.good());
    // Pieces of 1,024 bytes, the last one the rest.
    ASSERT_EQ(bytes.taken.size(), (length + 1023) / 1024);
    for (std::size_t i = 0; i + 1 < bytes.taken.size(); ++i) {
      EXPECT_EQ(bytes.taken[i].size(), 1024u);
    }
  }
}

TEST(ConsoleWriter, WritesWhatItHoldsWhenItEnds) {
  Pieces bytes;
  {
    ConsoleWriter console(bytes.output());
    console << "last words";
  }
  EXPECT_EQ(bytes.text(), "last words");
}

TEST(ConsoleWriter, AFailedWriteMakesTheConsoleBad) {
  Pieces bytes;
  bytes.refuse = true;
  ConsoleWriter console(bytes.output());

  console << "lost" << Console::flush;

  EXPECT_TRUE(console.bad());
}

// As an output stream stops at its first failure, so does the console: a standard output that
// refused a text once gets nothing more, even when it would take it.
TEST(ConsoleWriter, PassesNothingOnAfterAFailedWrite) {
  for (const bool byFlush : {true, false}) {
    SCOPED_TRACE(byFlush ? "refused at a flush" : "refused when the text filled a piece");
    Pieces bytes;
    bytes.refuse = true;
    {
      ConsoleWriter console(bytes.output());
      if (byFlush) {
        console << "lost" << Console::flush;
      } else {
        console << asciiText(1025);
      }
      bytes.refuse = false;

      console << "after" << Console::endl << "more";
      EXPECT_TRUE(console.bad());
    }
    EXPECT_EQ(bytes.text(), "");
  }
}
