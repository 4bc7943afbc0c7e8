// Listing on Windows: both slashes separate, and file attributes filter nothing but directories.
#include "files/file_lists.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "support/test_folder.h"

TEST(ListFilesWin32, FolderEndingInBackslashGetsNoSecondSeparator) {
  TestFolder folder;
  folder.writeFile("a.v2c", "");
  EXPECT_EQ(listFiles(folder.path() + "\\", "*"),
            (std::vector<std::string>{folder.path() + "\\a.v2c"}));
}

TEST(ListFilesWin32, ForwardSlashesStayInTheListedPaths) {
  TestFolder folder;
  folder.makeDirectory("V2C");
  folder.writeFile("V2C\\a.v2c", "");
  EXPECT_EQ(listFiles(folder.path() + "/V2C", "*"),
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

  std::vector<std::string> files = listFiles(folder.path(), "*");
  // The folder's removal needs the read-only bit gone.
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{hidden, readOnly, system}));
}
