// Names as message text on Windows: the ANSI calls already give Windows-1251.
#include "files/name_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(NameTextWin32, LeavesEveryByteAsTheAnsiCallsGaveIt) {
  const std::string cases[] = {
      "C:\\tools\\keyfreshen.log",
      "",
      // Windows-1251 text, this file's plain literals: "Ключи № 1", "обновление.v2c".
      "C:\\Ключи № 1\\V2C\\обновление.v2c",
      // The '?' that the ANSI calls put for a character the code page lacks.
      "a?b.v2c",
      std::string("\x98\xFF", 2),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(toWindows1251Name(text), text);
  }
}
