#include "text/console_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(ConsoleText, LeavesAsciiUnchanged) {
  const char* const texts[] = {
      "keyfreshen.log",
      " !\"#$%&'()*+,-./0123456789:;<=>?@"
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
      // Line ends pass as they are: the console, not the conversion, deals with them.
      "line\nnext\r\n\tend",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(toConsoleText(text), text);
  }
}

TEST(ConsoleText, GivesEmptyForEmptyOrNullText) {
  EXPECT_EQ(toConsoleText(""), "");
  EXPECT_EQ(toConsoleText(nullptr), "");
}

TEST(ConsoleText, ConvertsAtMostTheFirst64999Bytes) {
  struct Case {
    std::size_t length;
    std::size_t converted;
  };
  const Case cases[] = {
      // Up to the buffer's room every byte is converted.
      {64998, 64998},
      {64999, 64999},
      // Beyond it the text is cut.
      {65000, 64999},
      {200000, 64999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(toConsoleText(std::string(c.length, 'a').c_str()), std::string(c.converted, 'a'));
  }
}

TEST(ConsoleText, LaterCallsLeaveEarlierResultsAlone) {
  const std::string first = toConsoleText("first");
  const std::string second = toConsoleText(std::string(1000, 'b').c_str());
  EXPECT_EQ(first, "first");
  EXPECT_EQ(second, std::string(1000, 'b'));
}
