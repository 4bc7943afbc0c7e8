// Listing on POSIX: symbolic links and the backslash, which is an ordinary character here.
#include "files/file_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "files/directories_test_folder.h"

namespace fs = std::filesystem;

TEST(ListFilesPosix, LinksCountAsWhatTheyPointTo) {
  TestFolder folder;
  folder.writeFile("target.v2c", "<hasp_info/>");
  folder.makeDirectory("sub");
  fs::create_symlink("target.v2c", folder.pathOf("link.v2c"));
  fs::create_directory_symlink("sub", folder.pathOf("linked-dir"));
  // A link that points nowhere is no directory, so it is listed and later fails to load.
  fs::create_symlink("missing.v2c", folder.pathOf("dangling.v2c"));

  std::vector<std::string> files = listFiles(folder.path(), "*");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{folder.path() + "/dangling.v2c",
                                             folder.path() + "/link.v2c",
                                             folder.path() + "/target.v2c"}));
}

TEST(ListFilesPosix, BackslashIsPartOfTheName) {
  TestFolder folder;
  folder.writeFile("a\\b.v2c", "");
  folder.writeFile("c.v2c", "");
  // The folder "<path>\" does not exist: a trailing backslash is no separator here.
  EXPECT_EQ(listFiles(folder.path() + "\\", "*"), std::vector<std::string>{});
  std::vector<std::string> files = listFiles(folder.path(), "*");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{folder.path() + "/a\\b.v2c",
                                             folder.path() + "/c.v2c"}));
}
