/*
 * Runs the directory functions on real entries in a TestFolder, so one set of expectations covers
 * both the POSIX and the Windows implementation. The ensureSubdirectory tests pass a program path
 * whose file they never write: the path only tells where the subdirectory goes. The findEntries
 * tests go through two helpers that look entries up by name, which leaves the listing's order
 * unchecked here.
 */
#include "filesystem/directories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/test_folder.h"

namespace fs = std::filesystem;

TEST(EnsureSubdirectory, CreatesTheSubdirectoryBesideTheProgram) {
  TestFolder folder;
  const std::string program = folder.pathOf("keyfreshen.exe");
  EXPECT_EQ(ensureSubdirectory(program.c_str(), "C2V"), folder.pathOf("C2V"));
  EXPECT_TRUE(fs::is_directory(folder.pathOf("C2V")));
}

TEST(EnsureSubdirectory, ExistingSubdirectoryIsSuccess) {
  TestFolder folder;
  folder.makeDirectory("V2C");
  folder.writeFile("V2C/keep.v2c", "<hasp_info/>");
  const std::string program = folder.pathOf("keyfreshen.exe");
  // The file inside must outlive the call: an existing folder is accepted as it is, not made anew.
  EXPECT_EQ(ensureSubdirectory(program.c_str(), "V2C"), folder.pathOf("V2C"));
  EXPECT_TRUE(fs::exists(folder.pathOf("V2C/keep.v2c")));
}

TEST(EnsureSubdirectory, ExistingPlainFileOfThatNameCountsAsExisting) {
  TestFolder folder;
  folder.writeFile("C2V", "not a directory");
  const std::string program = folder.pathOf("keyfreshen.exe");
  EXPECT_EQ(ensureSubdirectory(program.c_str(), "C2V"), folder.pathOf("C2V"));
  EXPECT_TRUE(fs::is_regular_file(folder.pathOf("C2V")));
}

TEST(EnsureSubdirectory, MissingParentGivesEmptyPath) {
  TestFolder folder;
  const std::string program = folder.pathOf("missing") + "/keyfreshen.exe";
  // One call creates one level only. With the parent missing, the error is not "already exists",
  // so the path comes back empty and no parent appears.
  EXPECT_EQ(ensureSubdirectory(program.c_str(), "C2V"), "");
  EXPECT_FALSE(fs::exists(folder.pathOf("missing")));
}

TEST(EnsureSubdirectory, ProgramPathWithForwardSlashesGivesPlatformSeparators) {
  TestFolder folder;
  folder.makeDirectory("tools");
  const std::string program = folder.path() + "/tools/keyfreshen.exe";
  // On Windows every forward slash becomes a backslash; on POSIX '/' is the separator already.
  EXPECT_EQ(ensureSubdirectory(program.c_str(), "V2C"), folder.pathOf("tools") +
                                                            perPlatform("/V2C", "\\V2C"));
  EXPECT_TRUE(fs::is_directory(folder.pathOf("tools") + "/V2C"));
}

TEST(EnsureSubdirectory, OnlyTheNamesFileNamePartIsUsed) {
  TestFolder folder;
  const std::string program = folder.pathOf("keyfreshen.exe");
  // Nothing creates "elsewhere", so keeping that part of the name would make the creation fail and
  // give an empty string.
  EXPECT_EQ(ensureSubdirectory(program.c_str(), "elsewhere/C2V"), folder.pathOf("C2V"));
}

TEST(CreateDirectoryOrExisting, EmptyPathFails) { EXPECT_FALSE(createDirectoryOrExisting("")); }

namespace {

// Sorting a copy of the names makes the comparison independent of the platform's order. Duplicates
// stay, so an entry delivered twice fails the test.
std::vector<std::string> sortedNames(const std::vector<DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

// A missing name is reported as a failure of its own; otherwise the false returned for it would
// satisfy an EXPECT_FALSE.
bool isDirectoryNamed(const std::vector<DirectoryEntry>& entries, const std::string& name) {
  for (const DirectoryEntry& entry : entries) {
    if (entry.name == name) return entry.isDirectory;
  }
  ADD_FAILURE() << "no entry " << name;
  return false;
}

}  // namespace

// Whether an entry serves as a folder of update files. (A folder that its user may not list is
// an end-to-end test, as an ordinary user.)
TEST(FolderAccess, TellsAListableFolderFromAFileAndFromNothing) {
  const TestFolder folder;
  const std::string empty = folder.makeDirectory("empty");
  const std::string full = folder.makeDirectory("full");
  folder.writeFile("full/u.v2c", "");
  // An empty folder is listable because its listing still holds "." and "..". The path ending in
  // "/" checks that a separator already there does no harm.
  const struct {
    std::string path;
    FolderAccess access;
  } cases[] = {
      {empty, FolderAccess::listable},
      {full, FolderAccess::listable},
      {full + "/", FolderAccess::listable},
      {folder.writeFile("file", "x"), FolderAccess::notAFolder},
      {folder.pathOf("missing"), FolderAccess::unreadable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folderAccess(c.path), c.access) << c.path;
  }
}

TEST(FindEntries, StarDeliversEveryEntryWithItsKind) {
  TestFolder folder;
  folder.writeFile("a.v2c", "a");
  folder.writeFile(".hidden", "h");
  folder.makeDirectory("sub");
  // The separator has to be the platform's: the POSIX findEntries splits folder from pattern at
  // the last '/'.
  const std::vector<DirectoryEntry> entries = findEntries(folder.path() + perPlatform("/*", "\\*"));
  EXPECT_EQ(sortedNames(entries),
            (std::vector<std::string>{".", "..", ".hidden", "a.v2c", "sub"}));
  EXPECT_TRUE(isDirectoryNamed(entries, "."));
  EXPECT_TRUE(isDirectoryNamed(entries, ".."));
  EXPECT_TRUE(isDirectoryNamed(entries, "sub"));
  EXPECT_FALSE(isDirectoryNamed(entries, ".hidden"));
  EXPECT_FALSE(isDirectoryNamed(entries, "a.v2c"));
}

TEST(FindEntries, PatternSelectsTheNames) {
  TestFolder folder;
  folder.writeFile("one.v2c", "1");
  folder.writeFile("two.txt", "2");
  // "." and ".." are missing here, as the pattern applies to them too.
  EXPECT_EQ(sortedNames(findEntries(folder.path() + perPlatform("/*.v2c", "\\*.v2c"))),
            (std::vector<std::string>{"one.v2c"}));
}

TEST(FindEntries, MissingDirectoryGivesNothing) {
  TestFolder folder;
  // No entries at all, not even "." and "..", sets a missing folder apart from an empty one.
  EXPECT_TRUE(findEntries(folder.pathOf("missing") + perPlatform("/*", "\\*")).empty());
}

TEST(IsPlainFile, OnlyAFileThatIsThereIsPlain) {
  TestFolder folder;
  // Size plays no part: a file of zero bytes is plain too.
  const std::string empty = folder.writeFile("empty.v2c", "");
  const std::string update = folder.writeFile("update.v2c", "<hasp_info/>");
  const std::string directory = folder.makeDirectory("sub");
  EXPECT_TRUE(isPlainFile(empty));
  EXPECT_TRUE(isPlainFile(update));
  EXPECT_FALSE(isPlainFile(directory));
  EXPECT_FALSE(isPlainFile(folder.pathOf("missing.v2c")));
  EXPECT_FALSE(isPlainFile(""));
}
