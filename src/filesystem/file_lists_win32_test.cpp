// Listing on Windows: both slashes separate, and file attributes filter nothing but directories.
#include "filesystem/file_lists.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "support/test_folder.h"

namespace {

// The paths of the listed files, in list order.
std::vector<std::string> listedPaths(const std::string& directory, const std::string& pattern) {
  std::vector<std::string> paths;
  const FileList list = listFiles(directory, pattern);
  EXPECT_TRUE(list.isComplete()) << directory << ": " << list.error.code;
  for (const ListedFile& file : list.files) paths.push_back(file.path);
  return paths;
}

}  // namespace

TEST(ListFilesWin32, FolderEndingInBackslashGetsNoSecondSeparator) {
  TestFolder folder;
  folder.writeFile("a.v2c", "");
  EXPECT_EQ(listedPaths(folder.path() + "\\", "*"),
            (std::vector<std::string>{folder.path() + "\\a.v2c"}));
}

TEST(ListFilesWin32, ForwardSlashesStayInTheListedPaths) {
  TestFolder folder;
  folder.makeDirectory("V2C");
  folder.writeFile("V2C\\a.v2c", "");
  EXPECT_EQ(listedPaths(folder.path() + "/V2C", "*"),
            (std::vector<std::string>{folder.path() + "/V2C\\a.v2c"}));
}

TEST(ListFilesWin32, HiddenSystemAndReadOnlyFilesAreListed) {
  TestFolder folder;
  const std::string hidden = folder.writeFile("hidden.v2c", "");
  const std::string system = folder.writeFile("system.v2c", "");
  const std::string readOnly = folder.writeFile("readonly.v2c", "");
  ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA(system.c_str(), FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));

  std::vector<std::string> files = listedPaths(folder.path(), "*");
  // The folder's removal needs the read-only bit gone.
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{hidden, readOnly, system}));
}

// A name with a character that the ANSI code page lacks is spelt by the ANSI calls with '?' (a
// Greek letter in Windows-1251) or with a look-alike (é as e, the fullwidth backslash as a real
// one, which would lead out of the folder). The file opens by its short name, never by the
// spelling: the files that the spellings name hold other bytes. It is listed for messages with
// '?' where Windows-1251 lacks a character, never with the look-alike.
TEST(ListFilesWin32, NameBeyondTheCodePageOpensItsOwnFileByItsShortName) {
  struct Case {
    const wchar_t* name;
    const char* shown;
  };
  const Case cases[] = {
      {L"upd_\u03b1.v2c", "upd_?.v2c"},
      {L"upd_\u00e9.v2c", "upd_?.v2c"},
      {L"..\uff3cx.v2c", "..?x.v2c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TestFolder folder;
    folder.makeDirectory("V2C");
    writeBytes(folder.root() / "V2C" / std::filesystem::path(c.name), "its own");
    folder.writeFile("V2C\\upd_e.v2c", "look-alike");
    folder.writeFile("x.v2c", "beside the folder");
    const std::string v2c = folder.pathOf("V2C");

    std::vector<ListedFile> files = listFiles(v2c, "*").files;
    const auto own = std::find_if(files.begin(), files.end(), [&](const ListedFile& file) {
      return file.path != v2c + "\\upd_e.v2c";
    });
    ASSERT_NE(own, files.end());
    EXPECT_EQ(own->name, c.shown);
    ASSERT_TRUE(own->isOpenable) << "the volume gave no short name";
    EXPECT_EQ(own->path.rfind(v2c + "\\", 0), 0u) << own->path;
    EXPECT_EQ(own->path.find_first_of("?", v2c.size()), std::string::npos) << own->path;
    EXPECT_EQ(own->path.find('\\', v2c.size() + 1), std::string::npos) << own->path;
    EXPECT_EQ(readBytes(own->path), "its own");
  }
}
