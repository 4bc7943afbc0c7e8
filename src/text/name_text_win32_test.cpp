// Names as message text on Windows: made once from the name the file system holds, in
// Windows-1251 whatever the system's code page; paths the program holds in the ANSI code page
// go there through the same wide form.
#include "text/name_text.h"
#include "text/name_text_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "support/test_folder.h"

namespace fs = std::filesystem;

namespace {

// The short form of an existing `path` in the ANSI code page, as the program opens a folder whose
// name the code page cannot spell; empty where the volume keeps no short names.
std::string shortAnsiPath(const fs::path& path) {
  std::wstring shortForm(32768, L'\0');
  const DWORD length = GetShortPathNameW(path.wstring().c_str(), shortForm.data(),
                                         static_cast<DWORD>(shortForm.size()));
  if (length == 0 || length >= shortForm.size()) return "";
  shortForm.resize(length);
  std::string ansi;
  return toExactAnsi(shortForm, ansi) ? ansi : "";
}

}  // namespace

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

// A full path that the program opens through short names is shown by the long names that the
// volume holds, its plain ASCII folders too: "Licence tools" and the test folder's own name
// lose their short forms as well as "José", which Windows-1251 spells "Jos?". A file not made yet
// keeps its own name after its folder's long path. A name that is not a full path stays as it
// is, even where the current folder holds an entry of that short name.
TEST(NameTextWin32, FullPathsAreShownByTheirLongNames) {
  const TestFolder folder;
  const fs::path jose = folder.root() / L"Licence tools" / L"Jos\u00e9";
  fs::create_directories(jose);
  writeBytes(jose / L"keyfreshen.log", "");
  writeBytes(jose / L"C2V", "not a folder");
  const std::string shortJose = shortAnsiPath(jose);
  ASSERT_NE(shortJose, "") << "the volume keeps no short names";
  const std::string shortTools = shortAnsiPath(folder.root() / L"Licence tools");
  const std::string shownJose = folder.path() + "\\Licence tools\\Jos?";
  ASSERT_EQ(shortJose.find("Licence tools"), std::string::npos) << shortJose;

  const struct {
    std::string what;
    std::string path;
    std::string shown;
  } cases[] = {
      {"a file", shortJose + "\\keyfreshen.log", shownJose + "\\keyfreshen.log"},
      {"a folder ending with a separator", shortJose + "\\", shownJose + "\\"},
      {"a folder", shortJose, shownJose},
      // The part that does not exist is added to the long path of the part that does.
      {"a file not made yet", shortJose + "\\123456789_261213-010203.C2V",
       shownJose + "\\123456789_261213-010203.C2V"},
      {"a file in a folder not made yet", shortJose + "\\V2C\\a\\update.v2c",
       shownJose + "\\V2C\\a\\update.v2c"},
      {"a file below a plain file", shortJose + "\\C2V\\123456789_261213-010203.C2V",
       shownJose + "\\C2V\\123456789_261213-010203.C2V"},
      {"nothing of it below the root", "C:\\keyfreshen-missing\\x", "C:\\keyfreshen-missing\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.path);
    EXPECT_EQ(toWindows1251Name(c.path), c.shown);
  }

  // The short names of "Licence tools" and of "José", as a name relative to the test folder.
  const std::string toolsName = shortTools.substr(shortTools.rfind('\\') + 1);
  const std::string relative = toolsName + shortJose.substr(shortJose.rfind('\\'));
  const ScopedCurrentDirectory inFolder(folder.root());
  for (const std::string& name : {toolsName, relative + "\\keyfreshen.log"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(toWindows1251Name(name), name);
  }
}

// The names that no current folder completes, and only they, are full paths: a drive and its
// root, and a UNC path of a share on the network, by either separator. A UNC path that did not
// count would be shown as it was given, short names and all.
TEST(NameTextWin32, FullPathIsADrivesRootOrAShareOnTheNetwork) {
  const struct {
    const wchar_t* path;
    bool full;
  } cases[] = {
      {L"C:\\", true},
      {L"C:\\x", true},
      {L"C:/x", true},
      {L"\\\\server\\share\\x", true},
      {L"//server/share/x", true},
      {L"\\\\?\\C:\\x", true},
      {L"C:", false},
      {L"C:x", false},
      {L"\\x", false},
      {L"/x", false},
      {L"x", false},
      {L"x\\y", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fs::path(c.path).string());
    EXPECT_EQ(isFullPath(c.path), c.full);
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
