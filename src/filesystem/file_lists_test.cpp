#include "filesystem/file_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "support/listing_faults.h"
#include "support/patterns.h"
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

// The enumeration's order is the platform's, so lists are compared as sorted sets.
std::vector<std::string> sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::tm localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm time = {};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

}  // namespace

TEST(ListFiles, ListsEveryFileButNoDirectory) {
  TestFolder folder;
  folder.writeFile("update1.v2c", "<hasp_info/>");
  folder.writeFile("readme.txt", "text");
  folder.writeFile("noextension", "");
  folder.writeFile(".hidden", "dot file");
  folder.writeFile("archive.v2c.bak", "two periods");
  folder.makeDirectory("sub");
  folder.makeDirectory("folder.v2c");
  folder.writeFile("sub/inner.v2c", "subdirectories are not entered");

  EXPECT_EQ(sorted(listedPaths(folder.path(), "*")),
            (std::vector<std::string>{folder.pathOf(".hidden"), folder.pathOf("archive.v2c.bak"),
                                      folder.pathOf("noextension"), folder.pathOf("readme.txt"),
                                      folder.pathOf("update1.v2c")}));
}

TEST(ListFiles, NameForMessagesIsTheEntrysNameAndThePathOpensIt) {
  TestFolder folder;
  folder.writeFile("update 1.v2c", "<hasp_info/>");
  const std::vector<ListedFile> files = listFiles(folder.path(), "*").files;
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "update 1.v2c");
  EXPECT_EQ(files[0].path, folder.pathOf("update 1.v2c"));
  EXPECT_TRUE(files[0].isOpenable);
  EXPECT_EQ(readBytes(files[0].path), "<hasp_info/>");
}

TEST(ListFiles, PatternSelectsTheFiles) {
  TestFolder folder;
  folder.writeFile("one.v2c", "");
  folder.writeFile("two.c2v", "");
  EXPECT_EQ(listedPaths(folder.path(), "*.v2c"), (std::vector<std::string>{folder.pathOf("one.v2c")}));
}

// The filter is asked with the name that opens each entry, and what it refuses is not listed; a
// directory that it keeps is still none of the files. The order stays the listing's.
TEST(ListFiles, FilterKeepsOnlyTheFilesItAccepts) {
  TestFolder folder;
  for (const char* name : {"b.tmp", "a.tmp", "a.tmp.bak", "tmp", "c.C2V"}) folder.writeFile(name, "");
  folder.makeDirectory("d.tmp");
  const EntryFilter endsInTmp = [](const std::string& openName) {
    return openName.size() >= 4 && openName.compare(openName.size() - 4, 4, ".tmp") == 0;
  };

  std::vector<std::string> paths;
  for (const ListedFile& file : listFiles(folder.path(), "*", endsInTmp).files) {
    paths.push_back(file.path);
    EXPECT_EQ(file.name, file.path.substr(file.path.size() - 5));
  }

  EXPECT_EQ(paths, (std::vector<std::string>{folder.pathOf("a.tmp"), folder.pathOf("b.tmp")}));
}

TEST(ListFiles, OnlySubdirectoriesGiveEmptyList) {
  TestFolder folder;
  folder.makeDirectory("one");
  folder.makeDirectory("two");
  EXPECT_EQ(listedPaths(folder.path(), "*"), std::vector<std::string>{});
}

TEST(ListFiles, EmptyFolderIsACompleteEmptyList) {
  TestFolder folder;
  EXPECT_EQ(listedPaths(folder.path(), "*"), std::vector<std::string>{});
}

// A folder that is not there, or whose listing the system cuts short, gives the files listed until
// then and the error, so that nobody takes it for a folder without them.
TEST(ListFiles, FolderThatCannotBeListedWholeGivesTheError) {
  TestFolder folder;
  for (const std::string& missing : {folder.pathOf("missing"), folder.pathOf("missing") + "/"}) {
    SCOPED_TRACE(missing);
    const FileList list = listFiles(missing, "*");
    EXPECT_TRUE(list.files.empty());
    EXPECT_FALSE(list.isComplete());
    EXPECT_EQ(list.error.kind, SystemError::Kind::notFound);
  }

  const std::string v2c = folder.makeDirectory("V2C");
  folder.makeDirectory("V2C/sub");
  for (const char* name : {"a.v2c", "b.v2c", "c.v2c", "d.v2c", "e.v2c"}) {
    folder.writeFile(std::string("V2C/") + name, "");
  }
  const std::unique_ptr<ListingFault> fault = cutListings(
      v2c, std::filesystem::path::preferred_separator == '\\' ? 1117 : EIO, 4);
  ASSERT_TRUE(fault);
  const FileList list = listFiles(v2c, "*");
  EXPECT_EQ(fault->struck(), 1);
  EXPECT_FALSE(list.isComplete());
  EXPECT_EQ(list.error.kind, SystemError::Kind::inputOutput);
  EXPECT_EQ(list.error.code, perPlatform("EIO", "1117"));
  // Of the four entries delivered, "." and ".." and "sub" are no files: one to four files.
  EXPECT_GE(list.files.size(), 1u);
  EXPECT_LE(list.files.size(), 4u);
  for (const ListedFile& file : list.files) {
    EXPECT_TRUE(file.isOpenable);
    EXPECT_EQ(file.path, v2c + perPlatform("/", "\\") + file.name);
  }
}

TEST(ListFiles, FolderEndingInSlashGetsNoSecondSeparator) {
  TestFolder folder;
  folder.writeFile("a.v2c", "");
  // The listed path keeps the directory as given; only the search converts its slashes.
  EXPECT_EQ(listedPaths(folder.path() + "/", "*"),
            (std::vector<std::string>{folder.path() + "/a.v2c"}));
  EXPECT_EQ(listedPaths(folder.pathOf(""), "*"), (std::vector<std::string>{folder.pathOf("a.v2c")}));
}

TEST(SnapshotFileName, TimeStampFields) {
  const struct {
    std::tm time;
    const char* stamp;
  } rows[] = {
      // each field two digits with a leading zero
      {localTime(2009, 1, 5, 7, 8, 9), "_090105-070809"},
      {localTime(2020, 3, 4, 18, 2, 26), "_200304-180226"},
      // the year within the century
      {localTime(2000, 12, 31, 23, 59, 59), "_001231-235959"},
      {localTime(1999, 10, 1, 0, 0, 0), "_991001-000000"},
      {localTime(2100, 2, 28, 12, 30, 0), "_000228-123000"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stamp);
    // With neither directory, id nor extension the name is the stamp alone.
    EXPECT_EQ(snapshotFileName("", "", "", row.time), row.stamp);
  }
}

TEST(SnapshotFileName, DirectoryIdAndExtensionJoined) {
  const std::tm time = localTime(2009, 1, 5, 7, 8, 9);
  const struct {
    const char* directory;
    const char* id;
    const char* posixName;
    const char* windowsName;
  } rows[] = {
      // a separator is added after the directory
      {"C2V", "123456789", "C2V/123456789_090105-070809.C2V", "C2V\\123456789_090105-070809.C2V"},
      {"/srv/tools/C2V", "7", "/srv/tools/C2V/7_090105-070809.C2V",
       "\\srv\\tools\\C2V\\7_090105-070809.C2V"},
      // unless the directory already ends with one: '/' on both, '\' on Windows only
      {"C2V/", "7", "C2V/7_090105-070809.C2V", "C2V\\7_090105-070809.C2V"},
      {"D:\\tools\\C2V\\", "7", "D:\\tools\\C2V\\/7_090105-070809.C2V",
       "D:\\tools\\C2V\\7_090105-070809.C2V"},
      // an empty directory stays empty
      {"", "7", "7_090105-070809.C2V", "7_090105-070809.C2V"},
      // the id goes in unchanged but for the slash conversion of the whole name
      {"C2V", "12/34", "C2V/12/34_090105-070809.C2V", "C2V\\12\\34_090105-070809.C2V"},
      {"C2V", " 1 2 ", "C2V/ 1 2 _090105-070809.C2V", "C2V\\ 1 2 _090105-070809.C2V"},
      {"C2V", "", "C2V/_090105-070809.C2V", "C2V\\_090105-070809.C2V"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.directory) + " | " + row.id);
    EXPECT_EQ(snapshotFileName(row.directory, row.id, ".C2V", time),
              perPlatform(row.posixName, row.windowsName));
  }
}

TEST(SnapshotFileName, NullExtensionAddsNothing) {
  EXPECT_EQ(snapshotFileName("", "7", nullptr, localTime(2009, 1, 5, 7, 8, 9)), "7_090105-070809");
}

TEST(SnapshotFileName, ClockNameHasTheStampShape) {
  // The clock's value is not checked, only that a stamp of the right form is in place.
  const std::string name = snapshotFileName("C2V", "123", ".C2V");
  EXPECT_TRUE(matchesWhole(name, R"(C2V[/\\]123_\d{6}-\d{6}\.C2V)")) << name;
}

// The key id rule that keeps a C2V file's name inside "C2V" and creatable on both builds.
TEST(IsUsableKeyId, RefusesWhatCannotNameAFileOnEitherPlatform) {
  const struct {
    std::string id;
    bool usable;
  } cases[] = {
      // Real key ids and other printable ASCII.
      {"123456789", true},
      {"18446744073709551615", true},
      {"A&B 1'x=%#~", true},
      {".hidden", true},
      {"a b", true},
      {std::string(64, '7'), true},
      // Empty or too long.
      {"", false},
      {std::string(65, '7'), false},
      {std::string(300, '7'), false},
      // Separators, a drive or stream colon, and the characters Windows forbids in a name.
      {"a/b", false}, {"a\\b", false}, {"a:b", false}, {"a<b", false}, {"a>b", false},
      {"a\"b", false}, {"a|b", false}, {"a?b", false}, {"a*b", false},
      // Outside printable ASCII: control characters, DEL, Cyrillic and other UTF-8 or 8-bit text.
      {"a\nb", false}, {"\x1f", false}, {"\x7f", false}, {u8"ключ", false},
      {"\xea\xeb\xfe\xf7", false}, {u8"id\u00e9", false},
      // A trailing dot or blank, which Windows drops from a name.
      {"123.", false}, {"..", false}, {"123 ", false}, {" 123", true}, {"1.2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(isUsableKeyId(c.id), c.usable);
  }
}

TEST(FileNameOf, KeepsFileNameAndExtension) {
  const struct {
    const char* path;
    const char* posixName;
    const char* windowsName;
  } rows[] = {
      // directory dropped
      {"V2C/update1.v2c", "update1.v2c", "update1.v2c"},
      {"/srv/tools/V2C/update1.v2c", "update1.v2c", "update1.v2c"},
      {"update1.v2c", "update1.v2c", "update1.v2c"},
      // backslashes and drives separate on Windows only
      {"D:\\tools\\V2C\\update1.v2c", "D:\\tools\\V2C\\update1.v2c", "update1.v2c"},
      {"D:update1.v2c", "D:update1.v2c", "update1.v2c"},
      // names without or with several periods, dot files
      {"V2C/noextension", "noextension", "noextension"},
      {"V2C/archive.tar.gz", "archive.tar.gz", "archive.tar.gz"},
      {"V2C/.hidden", ".hidden", ".hidden"},
      {"dir.d/file", "file", "file"},
      // a path ending with a separator names no file
      {"V2C/", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(fileNameOf(row.path), perPlatform(row.posixName, row.windowsName));
  }
}
