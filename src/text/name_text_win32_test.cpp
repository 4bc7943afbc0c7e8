// Names as message text on Windows: made once from the name the file system holds, in
// Windows-1251 whatever the system's code page; paths the program holds in the ANSI code page
// go there through the same wide form.
#include "text/name_text.h"
#include "text/name_text_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

TEST(NameTextWin32, WideNamesInWindows1251) {
  const struct {
    const wchar_t* wide;
    const char* windows1251;
  } cases[] = {
      {L"update1.v2c", "update1.v2c"},
      {L"", ""},
      {L"\u043e\u0431\u043d\u043e\u0432\u043b\u0435\u043d\u0438\u0435 \u2116 1.v2c",
       "\xee\xe1\xed\xee\xe2\xeb\xe5\xed\xe8\xe5 \xb9 1.v2c"},
      // '?' for what Windows-1251 lacks, also where the system knows a look-alike (e, a
      // backslash, '-'), which could name another file ...
      {L"upd_\u00e9.v2c", "upd_?.v2c"},
      {L"Jos\u00e9", "Jos?"},
      {L"..\uff3cx.v2c", "..?x.v2c"},
      {L"\u2500.v2c", "?.v2c"},
      // ... and where it knows none.
      {L"upd_\u03b1.v2c", "upd_?.v2c"},
      {L"a\xd800.v2c", "a?.v2c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows1251);
    EXPECT_EQ(toWindows1251Text(c.wide), c.windows1251);
  }
}

// The tests run with the code page Windows-1251, in which a path's bytes are already the
// message's; the conversion through UTF-16 leaves them as they are.
TEST(NameTextWin32, AnsiPathsOfARussianSystemStayAsTheyAre) {
  ASSERT_EQ(GetACP(), 1251u) << "the tests expect a Russian system (LC_ALL=ru_RU.UTF-8 under wine)";
  const std::string cases[] = {
      "C:\\tools\\keyfreshen.log",
      "",
      // Windows-1251 text, this file's plain literals: "Ключи № 1", "обновление.v2c".
      "C:\\Ключи № 1\\V2C\\обновление.v2c",
      "a?b.v2c",
      "\xff\xc0",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(toWindows1251Name(text), text);
  }
}

// toExactText in the code pages of several systems: a text that the ANSI calls take back to the
// name, or none. The bytes of each are those of the code page.
TEST(NameTextWin32, ExactTextTakesTheCodePageAsGiven) {
  const struct {
    const wchar_t* wide;
    unsigned codePage;
    const char* exact;  // nullptr: none
  } cases[] = {
      {L"", 65001, ""},
      {L"Jos\u00e9", 1252, "Jos\xe9"},
      {L"Jos\u00e9", 65001, "Jos\xc3\xa9"},
      {L"Jos\u00e9", 1251, nullptr},
      {L"Jos\u00e9", 932, nullptr},
      {L"\u65e5\u672c", 932, "\x93\xfa\x96\x7b"},
      {L"\u65e5\u672c", 1252, nullptr},
      {L"a\xd800", 65001, nullptr},
      // A code page that the system does not know.
      {L"a", 12345, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + ": " + (c.exact ? c.exact : "(none)"));
    std::string text = "untouched";
    EXPECT_EQ(toExactText(c.wide, c.codePage, text), c.exact != nullptr);
    EXPECT_EQ(text, c.exact ? c.exact : "untouched");
    if (c.exact) {
      EXPECT_EQ(fromText(text, c.codePage), c.wide);
    }
  }
}
