// Listing on Windows: both slashes separate, and file attributes filter nothing but directories.
#include "files/file_lists.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "support/test_folder.h"

namespace {

// The paths of the listed files, in list order.
std::vector<std::string> listedPaths(const std::string& directory, const std::string& pattern) {
  std::vector<std::string> paths;
  for (const ListedFile& file : listFiles(directory, pattern)) paths.push_back(file.path);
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

// A name with a character that the ANSI code page lacks (a Greek letter in Windows-1251) is
// spelt with '?' by the enumeration; the file is listed under that spelling and opens by its
// short name.
TEST(ListFilesWin32, NameBeyondTheCodePageOpensByItsShortName) {
  TestFolder folder;
  writeBytes(folder.root() / std::filesystem::path(L"upd_\u03b1.v2c"), "greek");
  folder.writeFile("plain.v2c", "plain");

  std::vector<ListedFile> files = listFiles(folder.path(), "*");
  std::sort(files.begin(), files.end(),
            [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "plain.v2c");
  EXPECT_EQ(files[0].path, folder.path() + "\\plain.v2c");
  EXPECT_EQ(files[1].name, "upd_?.v2c");
  ASSERT_NE(files[1].path, "") << "the volume gave no short name";
  EXPECT_EQ(files[1].path.find('?'), std::string::npos) << files[1].path;
  EXPECT_EQ(readBytes(files[1].path), "greek");
}
