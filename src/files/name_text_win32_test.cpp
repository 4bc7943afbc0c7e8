// Names as message text on Windows: the ANSI calls already give Windows-1251.
#include "files/name_text.h"
#include "files/name_text_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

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

// The wide calls give names as the file system holds them; the program opens files by ANSI names,
// which must be exact. The tests run with the code page Windows-1251.
TEST(NameTextWin32, AnsiSpellingAndExactAnsiOfWideNames) {
  ASSERT_EQ(GetACP(), 1251u) << "the tests expect a Russian system (LC_ALL=ru_RU.UTF-8 under wine)";
  struct Case {
    const wchar_t* wide;
    const char* spelling;  // as the ANSI calls spell it
    bool exact;            // toExactAnsi gives the spelling back
  };
  const Case cases[] = {
      // ASCII and Russian: the code page holds every character.
      {L"update1.v2c", "update1.v2c", true},
      {L"\u043e\u0431\u043d\u043e\u0432\u043b\u0435\u043d\u0438\u0435 \u2116 1.v2c",
       "\xee\xe1\xed\xee\xe2\xeb\xe5\xed\xe8\xe5 \xb9 1.v2c", true},
      {L"", "", true},
      // A '?' that is in the name itself is exact; the calls would refuse it as a file name.
      {L"a?b.v2c", "a?b.v2c", true},
      // Characters the code page lacks: a look-alike where the system knows one ...
      {L"upd_\u00e9.v2c", "upd_e.v2c", false},
      {L"..\uff3cx.v2c", "..\\x.v2c", false},
      {L"\u2500.v2c", "-.v2c", false},
      {L"Jos\u00e9", "Jose", false},
      // ... and '?' where it knows none.
      {L"upd_\u03b1.v2c", "upd_?.v2c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spelling);
    EXPECT_EQ(toAnsiSpelling(c.wide), c.spelling);
    std::string exact = "untouched";
    EXPECT_EQ(toExactAnsi(c.wide, exact), c.exact);
    EXPECT_EQ(exact, c.exact ? c.spelling : "untouched");
    if (c.exact) {
      EXPECT_EQ(fromAnsi(exact), c.wide);
    }
  }
}
