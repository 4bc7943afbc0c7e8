// Listing on POSIX: symbolic links, FIFOs, and the backslash, which is an ordinary character
// here.
#include "filesystem/file_lists.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "filesystem/directories.h"
#include "support/test_folder.h"

namespace fs = std::filesystem;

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

TEST(ListFilesPosix, LinksCountAsWhatTheyPointTo) {
  TestFolder folder;
  folder.writeFile("target.v2c", "<hasp_info/>");
  folder.makeDirectory("sub");
  fs::create_symlink("target.v2c", folder.pathOf("link.v2c"));
  fs::create_directory_symlink("sub", folder.pathOf("linked-dir"));
  // A link that points nowhere is no directory, so it is listed and later fails to load.
  fs::create_symlink("missing.v2c", folder.pathOf("dangling.v2c"));

  std::vector<std::string> files = listedPaths(folder.path(), "*");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{folder.path() + "/dangling.v2c",
                                             folder.path() + "/link.v2c",
                                             folder.path() + "/target.v2c"}));
}

// readdir's order is the file system's; the list is sorted by bytes, so that a batch of
// sequential updates is tried in the order of their names, as Windows lists them.
TEST(ListFilesPosix, ListIsSortedByNameBytewise) {
  TestFolder folder;
  const char* names[] = {"upd_08.v2c", "upd_02.v2c", "upd_10.v2c", "upd_9.v2c", "b.v2c",
                         "B.v2c",      "upd_01.v2c", "\xc3\xa9.v2c", ".hidden", "a b.v2c"};
  for (const char* name : names) folder.writeFile(name, "");
  folder.makeDirectory("upd_05.v2c");

  std::vector<std::string> expected;
  for (const char* name : {".hidden", "B.v2c", "a b.v2c", "b.v2c", "upd_01.v2c", "upd_02.v2c",
                           "upd_08.v2c", "upd_10.v2c", "upd_9.v2c", "\xc3\xa9.v2c"}) {
    expected.push_back(folder.path() + "/" + name);
  }
  EXPECT_EQ(listedPaths(folder.path(), "*"), expected);
}

TEST(ListFilesPosix, BackslashIsPartOfTheName) {
  TestFolder folder;
  folder.writeFile("a\\b.v2c", "");
  folder.writeFile("c.v2c", "");
  // The folder "<path>\" does not exist: a trailing backslash is no separator here.
  const FileList missing = listFiles(folder.path() + "\\", "*");
  EXPECT_TRUE(missing.files.empty());
  EXPECT_EQ(missing.error.code, "ENOENT");
  std::vector<std::string> files = listedPaths(folder.path(), "*");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{folder.path() + "/a\\b.v2c",
                                             folder.path() + "/c.v2c"}));
}

// Every entry that is no directory is listed; of those, only plain files are loaded, since
// opening a FIFO would wait for a writer.
TEST(ListFilesPosix, ListedEntriesThatAreNoPlainFiles) {
  TestFolder folder;
  const std::string target = folder.writeFile("target.v2c", "<hasp_info/>");
  const std::string fifo = folder.pathOf("fifo.v2c");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  fs::create_symlink("fifo.v2c", folder.pathOf("to-fifo.v2c"));
  fs::create_symlink("target.v2c", folder.pathOf("to-target.v2c"));
  fs::create_symlink("missing.v2c", folder.pathOf("dangling.v2c"));
  fs::create_symlink("loop.v2c", folder.pathOf("loop.v2c"));
  fs::create_symlink("/dev/null", folder.pathOf("device.v2c"));

  std::vector<std::string> files = listedPaths(folder.path(), "*");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{
                       folder.path() + "/dangling.v2c", folder.path() + "/device.v2c",
                       folder.path() + "/fifo.v2c", folder.path() + "/loop.v2c",
                       folder.path() + "/target.v2c", folder.path() + "/to-fifo.v2c",
                       folder.path() + "/to-target.v2c"}));
  const struct {
    const char* name;
    bool plain;
  } rows[] = {
      {"target.v2c", true},   {"to-target.v2c", true}, {"fifo.v2c", false}, {"to-fifo.v2c", false},
      {"dangling.v2c", false}, {"loop.v2c", false},     {"device.v2c", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(isPlainFile(folder.pathOf(row.name)), row.plain);
  }
}
