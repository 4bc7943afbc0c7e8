#include "files/file_replacement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_folder.h"

namespace fs = std::filesystem;

namespace {

// The temporary name lies beside the final one, belongs to this process, and does not end in the
// final name's extension.
TEST(FileReplacement, TemporaryNameIsTheProcesssOwnBesideTheFinalName) {
  const std::string path = "C2V/1_261213-004500.C2V";
  EXPECT_EQ(temporaryNameFor(path), path + "." + processIdText() + ".tmp");
  EXPECT_FALSE(processIdText().empty());
  EXPECT_EQ(processIdText().find_first_not_of("0123456789"), std::string::npos);
}

TEST(FileReplacement, RenameReplacesAnExistingFileWhole) {
  TestFolder folder;
  const std::string target = folder.writeFile("k.C2V", "an older and longer content");
  const std::string source = folder.writeFile("k.C2V.1.tmp", "new");
  ASSERT_TRUE(renameOver(source, target));
  EXPECT_EQ(readBytes(target), "new");
  EXPECT_FALSE(fs::exists(source));
  // A missing target is no obstacle either.
  const std::string another = folder.writeFile("k2.C2V.1.tmp", "second");
  ASSERT_TRUE(renameOver(another, folder.pathOf("k2.C2V")));
  EXPECT_EQ(readBytes(folder.pathOf("k2.C2V")), "second");
}

TEST(FileReplacement, RenameOverAFolderFailsAndKeepsTheSource) {
  TestFolder folder;
  const std::string target = folder.makeDirectory("k.C2V");
  writeBytes(folder / "k.C2V" / "inside", "x");
  const std::string source = folder.writeFile("k.C2V.1.tmp", "new");
  EXPECT_FALSE(renameOver(source, target));
  EXPECT_EQ(readBytes(source), "new");
  EXPECT_TRUE(fs::is_directory(target));
}

// The temporary file is there, empty, as soon as the replacement starts; the target changes only
// with the rename, and then at once from the old content to the whole new one.
TEST(FileReplacement, MakesTheTemporaryFileFirstAndTouchesTheTargetOnlyByTheRename) {
  TestFolder folder;
  const std::string target = folder.writeFile("k.C2V", "an older and longer content");
  {
    FileReplacement replacement(target);
    ASSERT_TRUE(replacement.created());
    EXPECT_EQ(replacement.targetPath(), target);
    const std::string temporary = replacement.temporaryPath();
    EXPECT_EQ(temporary, temporaryNameFor(target));
    EXPECT_TRUE(fs::is_regular_file(temporary));
    EXPECT_EQ(fs::file_size(temporary), 0u);
    ASSERT_TRUE(replacement.write("new"));
    EXPECT_EQ(readBytes(temporary), "new");
    EXPECT_EQ(readBytes(target), "an older and longer content");
    ASSERT_TRUE(replacement.putInPlace());
    EXPECT_EQ(readBytes(target), "new");
    EXPECT_FALSE(fs::exists(temporary));
  }
  EXPECT_EQ(readBytes(target), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.root()), fs::directory_iterator()), 1);
}

// What is left of the temporary file when the replacement ends without putting it in place: only
// a whole one that the caller keeps.
TEST(FileReplacement, LeavesTheTemporaryFileOnlyWhenWholeAndKept) {
  const struct {
    const char* what;
    bool write;
    bool folderAtTarget;  // a non-empty folder in the target's place refuses the rename
    bool keep;
    const char* left;  // the temporary file's content afterwards; null when it is gone
  } cases[] = {
      {"created, never written", false, false, false, nullptr},
      {"written, never renamed", true, false, false, nullptr},
      {"rename refused", true, true, false, nullptr},
      {"rename refused, kept", true, true, true, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    const std::string target = folder.pathOf("k.C2V");
    if (c.folderAtTarget) writeBytes(folder / "k.C2V" / "inside", "x");
    std::string temporary;
    {
      FileReplacement replacement(target);
      ASSERT_TRUE(replacement.created());
      temporary = replacement.temporaryPath();
      if (c.write) {
        ASSERT_TRUE(replacement.write("new"));
      }
      if (c.folderAtTarget) {
        EXPECT_FALSE(replacement.putInPlace());
      }
      if (c.keep) replacement.keep();
    }
    if (c.left) {
      EXPECT_EQ(readBytes(temporary), c.left);
    } else {
      EXPECT_FALSE(fs::exists(temporary));
    }
    EXPECT_EQ(fs::exists(target), c.folderAtTarget);
  }
}

// A plain file in the folder's place, or no folder at all: nothing is made, and nothing can be
// written or put in place.
TEST(FileReplacement, MakesNothingWhereTheFolderIsNoFolder) {
  TestFolder folder;
  folder.writeFile("C2V", "a plain file");
  const std::string targets[] = {folder.pathOf("C2V") + "/k.C2V",
                                 folder.pathOf("missing") + "/k.C2V"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    FileReplacement replacement(target);
    EXPECT_FALSE(replacement.created());
    EXPECT_FALSE(replacement.write("new"));
    EXPECT_FALSE(replacement.putInPlace());
  }
  EXPECT_EQ(readBytes(folder / "C2V"), "a plain file");
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

}  // namespace
