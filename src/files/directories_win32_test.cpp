// The Windows listing's rules on names given directly, as no single volume shows them all: which
// name opens an entry, and the order in which NTFS lists names. The tests run with the code page
// Windows-1251.
#include "files/directories_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(ToDirectoryEntry, OpensByANameThatIsExactAndOneName) {
  ASSERT_EQ(GetACP(), 1251u) << "the tests expect a Russian system (LC_ALL=ru_RU.UTF-8 under wine)";
  struct Case {
    const char* what;
    const wchar_t* longName;
    const wchar_t* shortName;
    const char* name;      // for messages
    const char* openName;  // "" when the entry cannot be opened
  };
  const Case cases[] = {
      // The long name is exact: it opens the entry, whether or not there is a short name.
      {"exact", L"update1.v2c", L"", "update1.v2c", "update1.v2c"},
      {"exact Russian", L"\u043e\u0431\u043d.v2c", L"____~LOL.V2C", "\xee\xe1\xed.v2c",
       "\xee\xe1\xed.v2c"},
      // A character that the code page lacks: '?' or a look-alike in the name for messages, and
      // the short name opens the entry.
      {"'?' from the conversion", L"upd_\u03b1.v2c", L"UPD_~AB1.V2C", "upd_?.v2c",
       "UPD_~AB1.V2C"},
      {"look-alike", L"upd_\u00e9.v2c", L"UPD_~FZ3.V2C", "upd_e.v2c", "UPD_~FZ3.V2C"},
      {"look-alike separator", L"..\uff3cx.v2c", L"___X~Q1S.V2C", "..\\x.v2c", "___X~Q1S.V2C"},
      // No short name, or one that is no better: the entry cannot be opened.
      {"no short name", L"upd_\u00e9.v2c", L"", "upd_e.v2c", ""},
      {"short name with a look-alike", L"upd_\u00e9.v2c", L"UPD\u00c9~1.V2C", "upd_e.v2c", ""},
      {"short name with '?'", L"upd_\u03b1.v2c", L"UPD\u0391~1.V2C", "upd_?.v2c", ""},
      // Names that Windows forbids but wine lists as its Unix side holds them: a separator, a
      // drive or stream colon, a wildcard, a control character. The short name opens the entry
      // where it has none of them.
      {"backslash", L"..\\x.v2c", L"", "..\\x.v2c", ""},
      {"backslash in both", L"a\\b.v2c", L"A\\B~~BL4.V2C", "a\\b.v2c", ""},
      {"slash", L"a/b.v2c", L"A_B~~BL4.V2C", "a/b.v2c", "A_B~~BL4.V2C"},
      {"colon", L"a:b.v2c", L"A:B~~BL4.V2C", "a:b.v2c", ""},
      {"question mark", L"ab?.v2c", L"AB_~~EXR.V2C", "ab?.v2c", "AB_~~EXR.V2C"},
      {"star", L"a*.v2c", L"", "a*.v2c", ""},
      {"control character", L"a\tb.v2c", L"", "a\tb.v2c", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool isDirectory : {false, true}) {
      const DirectoryEntry entry = toDirectoryEntry(c.longName, c.shortName, isDirectory);
      EXPECT_EQ(entry.name, c.name);
      EXPECT_EQ(entry.openName, c.openName);
      EXPECT_EQ(entry.isOpenable, *c.openName != '\0');
      EXPECT_EQ(entry.isDirectory, isDirectory);
    }
  }
}

// Each row's first name comes first. The rows are those where ignoring case and comparing plain
// code units or Windows-1251 bytes disagree, or where a sort by the alphabet would.
TEST(PrecedesInNameOrder, OrdersAsNtfsListsNames) {
  struct Case {
    const wchar_t* first;
    const wchar_t* second;
  };
  const Case cases[] = {
      // Mixed case: 'B' (0x42) comes before 'a' (0x61) as plain code units.
      {L"a.v2c", L"B.v2c"},
      {L"upd_01.v2c", L"UPD_02.v2c"},
      // '_' (0x5F) lies between the capitals and the small letters: letters are upper-cased,
      // not lower-cased, so "ab" comes before "a_b".
      {L"ab.v2c", L"a_b.v2c"},
      {L"a.v2c", L"_.v2c"},
      // Digits by code unit, not by number.
      {L"upd_10.v2c", L"upd_9.v2c"},
      {L"upd_09.v2c", L"upd_1.v2c"},
      // A name before every longer name that it begins.
      {L"upd", L"upd_1"},
      {L"UPD", L"upd_1"},
      {L"upd.v2c", L"upd.v2c.bak"},
      // Cyrillic: in Windows-1251 'Б' (0xC1) comes before 'а' (0xE0); 'Ё' (U+0401) comes before
      // 'А' (U+0410), unlike in the alphabet; Latin before Cyrillic.
      {L"\u0430.v2c", L"\u0411.v2c"},
      {L"\u0451.v2c", L"\u0410.v2c"},
      {L"\u0401.v2c", L"\u0430.v2c"},
      {L"z.v2c", L"\u0430.v2c"},
      // Names that differ in case only: capitals first, by their code units.
      {L"A.v2c", L"a.v2c"},
      {L"UPD_1.v2c", L"upd_1.v2c"},
      {L"\u0411.v2c", L"\u0431.v2c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::wstring(c.first) + L" | " + std::wstring(c.second));
    EXPECT_TRUE(precedesInNameOrder(c.first, c.second));
    EXPECT_FALSE(precedesInNameOrder(c.second, c.first));
  }
  EXPECT_FALSE(precedesInNameOrder(L"a.v2c", L"a.v2c"));
  EXPECT_FALSE(precedesInNameOrder(L"", L""));
  EXPECT_TRUE(precedesInNameOrder(L"", L"a"));
}
