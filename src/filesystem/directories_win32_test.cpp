// The Windows listing's rules on names given directly, as no single volume shows them all: which
// name opens an entry, in the code pages of systems of several languages, and the order in which
// NTFS lists names.
#include "filesystem/directories_win32.h"
#include "text/name_text_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/listing_faults.h"
#include "support/test_folder.h"

namespace {

// The code pages of the name table's columns: Russian, Western, UTF-8 (the "Beta: Use Unicode
// UTF-8" system setting) and Japanese, a code page of two bytes per character.
const unsigned tableCodePages[] = {1251, 1252, 65001, 932};

struct NameCase {
  const char* what;
  const wchar_t* longName;
  const wchar_t* shortName;
  const char* name;  // for messages, Windows-1251 on every system
  // The name that opens the entry in each code page of tableCodePages, in its bytes; "" when the
  // entry cannot be opened.
  const char* openName[4];
};

// The same answer in every code page.
#define EVERY_CODE_PAGE(open) {open, open, open, open}

const NameCase nameCases[] = {
    // The long name is exact: it opens the entry, whether or not there is a short name.
    {"ASCII", L"update1.v2c", L"", "update1.v2c", EVERY_CODE_PAGE("update1.v2c")},
    {"a question mark of its own, no short name", L"a?b.v2c", L"", "a?b.v2c",
     EVERY_CODE_PAGE("")},
    // A name exact in some code pages only: the short name opens the entry where it is not.
    {"Russian", L"\u043e\u0431\u043d.v2c", L"___~LOL.V2C", "\xee\xe1\xed.v2c",
     {"\xee\xe1\xed.v2c", "___~LOL.V2C", "\xd0\xbe\xd0\xb1\xd0\xbd.v2c",
      "\x84\x80\x84\x71\x84\x7e.v2c"}},
    {"Latin with an accent", L"upd_\u00e9.v2c", L"UPD_~FZ3.V2C", "upd_?.v2c",
     {"UPD_~FZ3.V2C", "upd_\xe9.v2c", "upd_\xc3\xa9.v2c", "UPD_~FZ3.V2C"}},
    {"Greek", L"upd_\u03b1.v2c", L"UPD_~AB1.V2C", "upd_?.v2c",
     {"UPD_~AB1.V2C", "UPD_~AB1.V2C", "upd_\xce\xb1.v2c", "upd_\x83\xbf.v2c"}},
    {"Greek without a short name", L"upd_\u03b1.v2c", L"", "upd_?.v2c",
     {"", "", "upd_\xce\xb1.v2c", "upd_\x83\xbf.v2c"}},
    // The fullwidth backslash is spelt as a backslash where the code page lacks it.
    {"look-alike separator", L"..\uff3cx.v2c", L"___X~Q1S.V2C", "..?x.v2c",
     {"___X~Q1S.V2C", "___X~Q1S.V2C", "..\xef\xbc\xbcx.v2c", "..\x81\x5fx.v2c"}},
    // Code page 932 spells the yen sign as the byte of the backslash, which means a backslash.
    {"yen sign", L"upd_\u00a5.v2c", L"UPD_~YEN.V2C", "upd_?.v2c",
     {"UPD_~YEN.V2C", "upd_\xa5.v2c", "upd_\xc2\xa5.v2c", "UPD_~YEN.V2C"}},
    // An unpaired surrogate, which NTFS keeps: UTF-8 has no form for it.
    {"unpaired surrogate", L"a\xd800.v2c", L"", "a?.v2c", EVERY_CODE_PAGE("")},
    {"unpaired surrogate with a short name", L"a\xd800.v2c", L"A_~1.V2C", "a?.v2c",
     EVERY_CODE_PAGE("A_~1.V2C")},
    // A short name no better than the long one: the entry cannot be opened where neither is
    // exact.
    {"short name with a look-alike", L"upd_\u00e9.v2c", L"UPD\u00c9~1.V2C", "upd_?.v2c",
     {"", "upd_\xe9.v2c", "upd_\xc3\xa9.v2c", ""}},
    // Names that Windows forbids but wine lists as its Unix side holds them: a separator, a
    // drive or stream colon, a wildcard, a control character. The short name opens the entry
    // where it has none of them.
    {"backslash", L"..\\x.v2c", L"", "..\\x.v2c", EVERY_CODE_PAGE("")},
    {"backslash in both", L"a\\b.v2c", L"A\\B~~BL4.V2C", "a\\b.v2c", EVERY_CODE_PAGE("")},
    {"slash", L"a/b.v2c", L"A_B~~BL4.V2C", "a/b.v2c", EVERY_CODE_PAGE("A_B~~BL4.V2C")},
    {"colon", L"a:b.v2c", L"A:B~~BL4.V2C", "a:b.v2c", EVERY_CODE_PAGE("")},
    {"question mark", L"ab?.v2c", L"AB_~~EXR.V2C", "ab?.v2c", EVERY_CODE_PAGE("AB_~~EXR.V2C")},
    {"star", L"a*.v2c", L"", "a*.v2c", EVERY_CODE_PAGE("")},
    {"control character", L"a\tb.v2c", L"", "a\tb.v2c", EVERY_CODE_PAGE("")},
    // Names that Win32 rewrites: a dot or a blank at the end is dropped, so the long name would
    // open another file or none ...
    {"trailing dot", L"u2.v2c.", L"U2~~~HZ1.V2C", "u2.v2c.", EVERY_CODE_PAGE("U2~~~HZ1.V2C")},
    {"trailing blank", L"u3.v2c ", L"U3~~~04F.V2C", "u3.v2c ", EVERY_CODE_PAGE("U3~~~04F.V2C")},
    {"trailing dot without a short name", L"u2.v2c.", L"", "u2.v2c.", EVERY_CODE_PAGE("")},
    {"trailing dots and blanks", L"u4. .", L"U4~1", "u4. .", EVERY_CODE_PAGE("U4~1")},
    // ... and a device name as the base, in any case and with any extension, opens the device.
    // A valid short name gets no short name of its own.
    {"con.v2c", L"con.v2c", L"", "con.v2c", EVERY_CODE_PAGE("")},
    {"CON", L"CON", L"", "CON", EVERY_CODE_PAGE("")},
    {"Prn.v2c", L"Prn.v2c", L"", "Prn.v2c", EVERY_CODE_PAGE("")},
    {"aux.V2C", L"aux.V2C", L"", "aux.V2C", EVERY_CODE_PAGE("")},
    {"nul", L"nul", L"", "nul", EVERY_CODE_PAGE("")},
    {"com1.v2c", L"com1.v2c", L"", "com1.v2c", EVERY_CODE_PAGE("")},
    {"COM9", L"COM9", L"", "COM9", EVERY_CODE_PAGE("")},
    {"lpt1.v2c", L"lpt1.v2c", L"", "lpt1.v2c", EVERY_CODE_PAGE("")},
    {"two extensions", L"Lpt9.x.v2c", L"LPT9~D1T.V2C", "Lpt9.x.v2c",
     EVERY_CODE_PAGE("LPT9~D1T.V2C")},
    {"blanks after the base", L"con .v2c", L"CON_~MKI.V2C", "con .v2c",
     EVERY_CODE_PAGE("CON_~MKI.V2C")},
    // Windows takes the digits 1, 2 and 3 of ISO 8859-1's superscripts for digits here; where
    // the code page holds them, the long name would reach the device.
    {"superscript digit", L"com\u00b9.v2c", L"COM_~IIM.V2C", "com?.v2c",
     EVERY_CODE_PAGE("COM_~IIM.V2C")},
    // Names beside the device names, each on the other side of a limit: ordinary files.
    {"COM0", L"com0.v2c", L"", "com0.v2c", EVERY_CODE_PAGE("com0.v2c")},
    {"COM10", L"com10.v2c", L"", "com10.v2c", EVERY_CODE_PAGE("com10.v2c")},
    {"LPT without a digit", L"lpt.v2c", L"", "lpt.v2c", EVERY_CODE_PAGE("lpt.v2c")},
    {"superscript 4", L"com\u2074.v2c", L"COM_~1.V2C", "com?.v2c",
     {"COM_~1.V2C", "COM_~1.V2C", "com\xe2\x81\xb4.v2c", "COM_~1.V2C"}},
    {"device name begun", L"console.v2c", L"", "console.v2c", EVERY_CODE_PAGE("console.v2c")},
    {"device name inside the base", L"xcon.v2c", L"", "xcon.v2c", EVERY_CODE_PAGE("xcon.v2c")},
    {"device name as the extension", L"a.con", L"", "a.con", EVERY_CODE_PAGE("a.con")},
    {"nothing before the dot", L".con", L"", ".con", EVERY_CODE_PAGE(".con")},
    {"device name with a character after it", L"nul_.v2c", L"", "nul_.v2c",
     EVERY_CODE_PAGE("nul_.v2c")},
    {"dot inside", L"u2.v2c.bak", L"", "u2.v2c.bak", EVERY_CODE_PAGE("u2.v2c.bak")},
    {"leading blank", L" u5.v2c", L"", " u5.v2c", EVERY_CODE_PAGE(" u5.v2c")},
};

#undef EVERY_CODE_PAGE

}  // namespace

// The name table with the code page as a parameter: the entry opens by a name that the ANSI calls
// take back to exactly the name on the volume, which Win32 keeps as it is, and is named in its
// messages in Windows-1251 whatever the code page.
TEST(ToDirectoryEntry, OpensByANameThatIsExactAndOneNameInEveryCodePage) {
  for (std::size_t column = 0; column < 4; ++column) {
    const unsigned codePage = tableCodePages[column];
    for (const NameCase& c : nameCases) {
      SCOPED_TRACE(std::string(c.what) + ", code page " + std::to_string(codePage));
      for (const bool isDirectory : {false, true}) {
        const DirectoryEntry entry =
            toDirectoryEntry(c.longName, c.shortName, isDirectory, codePage);
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.openName, c.openName[column]);
        EXPECT_EQ(entry.isOpenable, *c.openName[column] != '\0');
        EXPECT_EQ(entry.isDirectory, isDirectory);
      }
    }
  }
}

// Without a code page given, the system's: Windows-1251 here.
TEST(ToDirectoryEntry, TakesTheSystemsCodePage) {
  ASSERT_EQ(GetACP(), 1251u) << "the tests expect a Russian system (LC_ALL=ru_RU.UTF-8 under wine)";
  for (const NameCase& c : nameCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(toDirectoryEntry(c.longName, c.shortName, false).openName, c.openName[0]);
  }
}

// UTF-7 (65000) refuses WC_NO_BEST_FIT_CHARS and the used-default answer under wine as UTF-8
// does on Windows, where wine accepts them for UTF-8: a check built on them would open no
// entry at all. Every name that it can spell opens by its long name.
TEST(ToDirectoryEntry, CodePageThatRefusesTheBestFitFlags) {
  const struct {
    const wchar_t* longName;
    bool longNameOpens;
  } cases[] = {
      {L"update1.v2c", true},
      {L"upd_\u00e9.v2c", true},
      {L"\u043e\u0431\u043d.v2c", true},
      {L"con.v2c", false},
      {L"u2.v2c.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.longNameOpens ? "opens" : "rewritten");
    const DirectoryEntry entry = toDirectoryEntry(c.longName, L"SHORT~1.V2C", false, 65000);
    ASSERT_TRUE(entry.isOpenable);
    // UTF-7 spells even '~' in its own way: the name is checked by what it opens.
    EXPECT_EQ(fromText(entry.openName, 65000), c.longNameOpens ? c.longName : L"SHORT~1.V2C");
  }
}

// ISO-2022-JP (50220), of the same family: Windows converts to it only without those flags.
// wine cannot convert to it at all.
TEST(ToDirectoryEntry, Iso2022JapaneseCodePage) {
  if (WideCharToMultiByte(50220, 0, L"a", 1, nullptr, 0, nullptr, nullptr) == 0) {
    GTEST_SKIP() << "the system cannot convert to code page 50220";
  }
  EXPECT_EQ(toDirectoryEntry(L"update1.v2c", L"", false, 50220).openName, "update1.v2c");
  EXPECT_EQ(toDirectoryEntry(L"upd_\u00e9.v2c", L"UPD_~FZ3.V2C", false, 50220).openName,
            "UPD_~FZ3.V2C");
  EXPECT_EQ(toDirectoryEntry(L"con.v2c", L"", false, 50220).openName, "");
}

// The listing's own order, whatever order the enumeration gives: wine, like NTFS, lists a folder
// sorted, so only an enumeration given here shows that the program sorts (FAT32 and exFAT list
// names in the order they were made).
TEST(ToSortedEntries, SortsTheEnumerationAsNtfsListsNames) {
  const std::vector<FoundEntry> found = {
      {L"upd_03.v2c", L"", false}, {L"_x.v2c", L"", false}, {L"UPD_01.v2c", L"", false},
      {L"a.v2c", L"", false},      {L"sub", L"", true},     {L"upd_02.v2c", L"", false},
  };
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : toSortedEntries(found)) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.v2c", "sub", "UPD_01.v2c", "upd_02.v2c",
                                             "upd_03.v2c", "_x.v2c"}));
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

// The opening of a folder's listing reads its first entry: "no file found" or "no more files"
// there is an empty folder that lists neither "." nor ".." (some shares), which serves as a folder
// of update files; any other error makes it one that cannot be read.
TEST(FolderAccessWin32, FolderIsListableWhereItsListingOpensEmpty) {
  const struct {
    unsigned long error;
    FolderAccess access;
    SystemError::Kind cause;
    const char* code;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, FolderAccess::listable, SystemError::Kind::none, ""},
      {ERROR_NO_MORE_FILES, FolderAccess::listable, SystemError::Kind::none, ""},
      {ERROR_PATH_NOT_FOUND, FolderAccess::unreadable, SystemError::Kind::notFound, "3"},
      {ERROR_ACCESS_DENIED, FolderAccess::unreadable, SystemError::Kind::accessDenied, "5"},
      {ERROR_NETNAME_DELETED, FolderAccess::unreadable, SystemError::Kind::inputOutput, "64"},
  };
  const TestFolder folder;
  const std::string v2c = folder.makeDirectory("V2C");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const std::unique_ptr<ListingFault> fault = cutListings(v2c, c.error, 0);
    ASSERT_TRUE(fault);
    SystemError cause;
    EXPECT_EQ(folderAccess(v2c, cause), c.access);
    EXPECT_EQ(cause.kind, c.cause);
    EXPECT_EQ(cause.code, c.code);
    EXPECT_EQ(fault->struck(), 1);
  }
}
