// The console's code page on Windows: 866 on a Russian system, both as the OEM code page and as
// the output code page of a new console. The tests run under a Russian locale (wine takes it from
// LC_ALL=ru_RU.UTF-8); console_writer_win32_test.cpp sets other output code pages.
#include "text/console_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

TEST(ConsoleTextWin32, ConvertsWindows1251ToCodePage866) {
  ASSERT_EQ(GetACP(), 1251u) << "the tests expect a Russian system (LC_ALL=ru_RU.UTF-8 under wine)";
  ASSERT_EQ(GetOEMCP(), 866u);
  struct Case {
    const char* windows1251Text;
    std::string oemText;
  };
  const Case cases[] = {
      // Russian letters between ASCII; the length stays the same.
      {"Привет, мир!", "\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0!"},
      {"АПРЯ", "\x80\x8f\x90\x9f"},
      {"апря", "\xa0\xaf\xe0\xef"},
      // Letters and signs outside the alphabet's two runs.
      {"Ёё №", "\xf0\xf1 \xfc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows1251Text);
    EXPECT_EQ(toConsoleText(c.windows1251Text), c.oemText);
  }
}

TEST(ConsoleTextWin32, CutsAtThe64999thByte) {
  // The 64,999th byte is "Ж", the 65,000th "ж".
  const std::string text = std::string(64998, 'a') + "Жж";
  EXPECT_EQ(toConsoleText(text.c_str()), std::string(64998, 'a') + "\x86");
}
