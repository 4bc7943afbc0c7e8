// The writer over a stream of bytes, the way of a redirected standard output; the conversion of
// Cyrillic is the platforms' and is tested beside their files.
#include "text/console_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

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

}  // namespace

TEST(ConsoleWriter, HoldsTheTextUntilAFlush) {
  std::ostringstream bytes;
  ConsoleWriter writer(bytes);
  std::ostream console(&writer);

  console << "held";
  EXPECT_EQ(bytes.str(), "");
  console << std::flush;
  EXPECT_EQ(bytes.str(), "held");
  console << " line" << std::endl;
  EXPECT_EQ(bytes.str(), "held line\n");
}

TEST(ConsoleWriter, PassesLongTextOnWholeAndInOrder) {
  // The writer holds 1,024 bytes; toConsoleText converts at most 64,999 at a time.
  for (std::size_t length : {1023u, 1024u, 1025u, 2049u, 70000u}) {
    SCOPED_TRACE(length);
    std::ostringstream bytes;
    ConsoleWriter writer(bytes);
    std::ostream console(&writer);
    const std::string text = asciiText(length);

    console << text << std::flush;

    EXPECT_EQ(bytes.str(), text);
    EXPECT_TRUE(console.good());
  }
}

TEST(ConsoleWriter, WritesWhatItHoldsWhenItEnds) {
  std::ostringstream bytes;
  {
    ConsoleWriter writer(bytes);
    std::ostream console(&writer);
    console << "last words";
  }
  EXPECT_EQ(bytes.str(), "last words");
}

TEST(ConsoleWriter, AFailedWriteMakesTheStreamBad) {
  std::ostringstream bytes;
  bytes.setstate(std::ios::badbit);
  ConsoleWriter writer(bytes);
  std::ostream console(&writer);

  console << "lost" << std::flush;

  EXPECT_TRUE(console.bad());
}
