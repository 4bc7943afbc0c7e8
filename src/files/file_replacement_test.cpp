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

}  // namespace
