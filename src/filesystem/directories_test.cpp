#include "filesystem/directories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "support/listing_faults.h"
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

// The system's error `posix` here (an errno value), `windows` on Windows (a system error code).
unsigned long perPlatformError(unsigned long posix, unsigned long windows) {
  return fs::path::preferred_separator == '\\' ? windows : posix;
}

}  // namespace

// Whether an entry serves as a folder of update files, and what the system said where it cannot.
// (A folder that its user may not list is an end-to-end test, as an ordinary user.)
TEST(FolderAccess, TellsAListableFolderFromAFileAndFromNothing) {
  const TestFolder folder;
  const std::string empty = folder.makeDirectory("empty");
  const std::string full = folder.makeDirectory("full");
  folder.writeFile("full/u.v2c", "");
  const struct {
    std::string path;
    FolderAccess access;
    SystemError::Kind cause;
    const char* posixCode;
    const char* windowsCode;
  } cases[] = {
      {empty, FolderAccess::listable, SystemError::Kind::none, "", ""},
      {full, FolderAccess::listable, SystemError::Kind::none, "", ""},
      {full + "/", FolderAccess::listable, SystemError::Kind::none, "", ""},
      {folder.writeFile("file", "x"), FolderAccess::notAFolder, SystemError::Kind::none, "", ""},
      {folder.pathOf("missing"), FolderAccess::unreadable, SystemError::Kind::notFound, "ENOENT",
       "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SystemError cause;
    cause.kind = SystemError::Kind::other;  // what an earlier question left there goes
    EXPECT_EQ(folderAccess(c.path, cause), c.access);
    EXPECT_EQ(cause.kind, c.cause);
    EXPECT_EQ(cause.code, perPlatform(c.posixCode, c.windowsCode));
  }
}

// A folder whose listing cannot be opened is unreadable, with what the system said.
TEST(FolderAccess, FolderWhoseListingCannotBeOpenedIsUnreadableWithTheCause) {
  const TestFolder folder;
  const std::string v2c = folder.makeDirectory("V2C");
  folder.writeFile("V2C/u.v2c", "");
  const std::unique_ptr<ListingFault> fault =
      cutListings(v2c, perPlatformError(EIO, 1117), openingFails);
  ASSERT_TRUE(fault);
  SystemError cause;
  EXPECT_EQ(folderAccess(v2c, cause), FolderAccess::unreadable);
  EXPECT_EQ(cause.kind, SystemError::Kind::inputOutput);
  EXPECT_EQ(cause.code, perPlatform("EIO", "1117"));
  EXPECT_EQ(fault->struck(), 1);
}

TEST(FindEntries, StarDeliversEveryEntryWithItsKind) {
  TestFolder folder;
  folder.writeFile("a.v2c", "a");
  folder.writeFile(".hidden", "h");
  folder.makeDirectory("sub");
  const DirectoryListing listing = findEntries(folder.path() + perPlatform("/*", "\\*"));
  const std::vector<DirectoryEntry>& entries = listing.entries;
  EXPECT_TRUE(listing.isComplete());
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
  const DirectoryListing listing = findEntries(folder.path() + perPlatform("/*.v2c", "\\*.v2c"));
  EXPECT_TRUE(listing.isComplete());
  EXPECT_EQ(sortedNames(listing.entries), (std::vector<std::string>{"one.v2c"}));
  // A pattern that matches no name is a complete listing without entries.
  const DirectoryListing none = findEntries(folder.path() + perPlatform("/*.c2v", "\\*.c2v"));
  EXPECT_TRUE(none.isComplete());
  EXPECT_TRUE(none.entries.empty());
}

TEST(FindEntries, EmptyDirectoryIsACompleteListing) {
  TestFolder folder;
  const std::string empty = folder.makeDirectory("empty");
  const DirectoryListing listing = findEntries(empty + perPlatform("/*", "\\*"));
  EXPECT_TRUE(listing.isComplete());
  EXPECT_EQ(sortedNames(listing.entries), (std::vector<std::string>{".", ".."}));
}

TEST(FindEntries, MissingDirectoryGivesNoEntriesAndTheError) {
  TestFolder folder;
  const DirectoryListing listing = findEntries(folder.pathOf("missing") + perPlatform("/*", "\\*"));
  EXPECT_TRUE(listing.entries.empty());
  EXPECT_FALSE(listing.isComplete());
  EXPECT_EQ(listing.error.kind, SystemError::Kind::notFound);
  EXPECT_EQ(listing.error.code, perPlatform("ENOENT", "3"));
}

// A listing that the system cuts short (a failing medium, a share that went away) says so, with
// the error and the entries delivered until then; one that the system ends is complete, however
// few entries it delivered.
TEST(FindEntries, ListingCutByAnErrorIsToldFromOneThatEnded) {
  const struct {
    const char* what;
    int delivered;
    unsigned long posixError;
    unsigned long windowsError;
    bool complete;
    SystemError::Kind kind;
    const char* posixCode;
    const char* windowsCode;
  } cases[] = {
      // Cut by an error: at the opening, at the first entry, after some entries.
      {"the opening fails", openingFails, EACCES, 5, false, SystemError::Kind::accessDenied,
       "EACCES", "5"},
      {"the first entry fails", 0, EIO, 1117, false, SystemError::Kind::inputOutput, "EIO",
       "1117"},
      {"an error after three entries", 3, EIO, 64, false, SystemError::Kind::inputOutput, "EIO",
       "64"},
      // Windows: after the first entry only "no more files" ends a listing.
      {"\"no file found\" after three entries", 3, ENOENT, 2, false,
       SystemError::Kind::notFound, "ENOENT", "2"},
      {"another error after three entries", 3, ELOOP, 53, false, SystemError::Kind::other,
       "ELOOP", "53"},
      // Ended by the system: at the end after three entries, or at once, where Windows answers
      // "no more files" or, for an empty folder that a share lists without "." and "..", "no file
      // found".
      {"the end after three entries", 3, 0, 18, true, SystemError::Kind::none, "", ""},
      {"no more files at once", 0, 0, 18, true, SystemError::Kind::none, "", ""},
      {"no file found at once", 0, 0, 2, true, SystemError::Kind::none, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    const std::string v2c = folder.makeDirectory("V2C");
    const std::vector<std::string> all = {".", "..", "a.v2c", "b.v2c", "c.v2c", "d.v2c"};
    for (const char* name : {"a.v2c", "b.v2c", "c.v2c", "d.v2c"}) {
      folder.writeFile(std::string("V2C/") + name, "");
    }
    const std::unique_ptr<ListingFault> fault =
        cutListings(v2c, perPlatformError(c.posixError, c.windowsError), c.delivered);
    ASSERT_TRUE(fault);

    const DirectoryListing listing = findEntries(v2c + perPlatform("/*", "\\*"));

    EXPECT_EQ(fault->struck(), 1);
    EXPECT_EQ(listing.isComplete(), c.complete);
    EXPECT_EQ(listing.error.kind, c.kind);
    EXPECT_EQ(listing.error.code, perPlatform(c.posixCode, c.windowsCode));
    // The entries delivered before the end, whichever the system delivered first, in name order.
    const std::size_t delivered = c.delivered < 0 ? 0 : static_cast<std::size_t>(c.delivered);
    ASSERT_EQ(listing.entries.size(), delivered);
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
      EXPECT_NE(std::find(all.begin(), all.end(), listing.entries[i].name), all.end())
          << listing.entries[i].name;
      if (i > 0) {
        EXPECT_LT(listing.entries[i - 1].name, listing.entries[i].name);
      }
    }
  }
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
