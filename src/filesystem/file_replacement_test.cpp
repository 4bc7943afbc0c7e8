#include "filesystem/file_replacement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/confirmation_faults.h"
#include "support/file_faults.h"
#include "support/flush_count.h"
#include "support/patterns.h"
#include "support/test_folder.h"

namespace fs = std::filesystem;

namespace {

using Written = FileReplacement::Written;

std::size_t entriesIn(const TestFolder& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder.root()), fs::directory_iterator()));
}

// A random temporary name lies beside the final one, carries sixteen hexadecimal digits that
// differ from one replacement to the next, and does not end in the final name's extension.
TEST(FileReplacement, TemporaryNamesAreRandomBesideTheFinalName) {
  TestFolder folder;
  const std::string target = folder.pathOf("1_261213-004500.C2V");
  FileReplacement first(target);
  FileReplacement second(target);
  ASSERT_TRUE(first.created());
  ASSERT_TRUE(second.created());
  for (const std::string& name : {first.temporaryPath(), second.temporaryPath()}) {
    ASSERT_EQ(name.size(), target.size() + 1 + 16 + 4) << name;
    EXPECT_EQ(name.substr(0, target.size() + 1), target + ".");
    EXPECT_TRUE(matchesWhole(name.substr(target.size() + 1), "[0-9a-f]{16}\\.tmp")) << name;
  }
  EXPECT_NE(first.temporaryPath(), second.temporaryPath());

  EXPECT_EQ(temporaryNameFor("C2V/k.C2V", "ab12"), "C2V/k.C2V.ab12.tmp");
  FileReplacement own(folder.pathOf("key.xml"), TemporaryName::processOwn);
  EXPECT_EQ(own.temporaryPath(), folder.pathOf("key.xml") + "." + processIdText() + ".tmp");
  EXPECT_EQ(processIdText().find_first_not_of("0123456789"), std::string::npos);
}

// Which names in "C2V" are the leftovers of a record's temporary file.
TEST(FileReplacement, TellsTheTemporaryNamesOfC2vFiles) {
  const struct {
    const char* name;
    bool temporary;
  } cases[] = {
      {"123_261213-004500.C2V.0123456789abcdef.tmp", true},
      {"123_261213-004500.C2V.4711.tmp", true},  // an earlier version's, by process id
      {"123_261213-004500.c2v.ABCDEF.TMP", true},
      {"123_261213-004500.C2V", false},
      {"123_261213-004500.C2V.tmp", false},        // no unique part
      {"123_261213-004500.C2V.xyz.tmp", false},    // not hexadecimal
      {"123_261213-004500.V2C.0123abcd.tmp", false},
      {"notes.txt.0123abcd.tmp", false},
      {"123_261213-004500.C2V.0123abcd.tmp.bak", false},
      {".C2V.1.tmp", true},
      {"C2V.1.tmp", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isTemporaryC2vName(c.name), c.temporary) << c.name;
  }
}

TEST(FileReplacement, RenameReplacesAnExistingFileWhole) {
  TestFolder folder;
  const std::string target = folder.writeFile("k.C2V", "an older and longer content");
  const std::string source = folder.writeFile("k.C2V.1.tmp", "new");
  ASSERT_EQ(renameOver(source, target), Renamed::done);
  EXPECT_EQ(readBytes(target), "new");
  EXPECT_FALSE(fs::exists(source));
  // A missing target is no obstacle either.
  const std::string another = folder.writeFile("k2.C2V.1.tmp", "second");
  ASSERT_EQ(renameOver(another, folder.pathOf("k2.C2V")), Renamed::done);
  EXPECT_EQ(readBytes(folder.pathOf("k2.C2V")), "second");
}

TEST(FileReplacement, RenameOverAFolderFailsAndKeepsTheSource) {
  TestFolder folder;
  const std::string target = folder.makeDirectory("k.C2V");
  writeBytes(folder / "k.C2V" / "inside", "x");
  const std::string source = folder.writeFile("k.C2V.1.tmp", "new");
  EXPECT_EQ(renameOver(source, target), Renamed::refused);
  EXPECT_EQ(readBytes(source), "new");
  EXPECT_TRUE(fs::is_directory(target));
}

// A rename as a new name never replaces what is there, and takes a free name.
TEST(FileReplacement, RenameAsNewRefusesAnExistingName) {
  TestFolder folder;
  const std::string taken = folder.writeFile("k_1.C2V", "older");
  const std::string source = folder.writeFile("k.C2V.1.tmp", "new");
  EXPECT_EQ(renameAsNew(source, taken), Renamed::refused);
  EXPECT_EQ(readBytes(taken), "older");
  EXPECT_EQ(readBytes(source), "new");
  ASSERT_EQ(renameAsNew(source, folder.pathOf("k_2.C2V")), Renamed::done);
  EXPECT_EQ(readBytes(folder.pathOf("k_2.C2V")), "new");
  EXPECT_FALSE(fs::exists(source));
}

// A text put in place reaches the disk before its rename, and the rename itself writes through, as
// a folder's flush: one flush of the file and one rename that writes through for each text, under
// the target's name or under a new one. Counted where the system's flags can be seen (Windows, in
// this test program); the other folder's replacement is no flush of this one's.
TEST(FileReplacement, EachTextPutInPlaceIsFlushedAndRenamedWritingThrough) {
  const TestFolder folder;
  const fs::path c2v = folder.makeDirectory("C2V");
  const fs::path elsewhere = folder.makeDirectory("elsewhere");
  const std::unique_ptr<FlushCount> count = countFlushes(c2v);
  if (!count) {
    GTEST_SKIP() << "this test program cannot count flushes (tests/system_call_faults does)";
  }

  FileReplacement first((c2v / "k.C2V").string());
  ASSERT_EQ(first.write("first"), Written::whole);
  ASSERT_TRUE(first.putInPlace());
  FileReplacement second((c2v / "k.C2V").string());
  ASSERT_EQ(second.write("second"), Written::whole);
  ASSERT_TRUE(second.putInPlaceAs((c2v / "k_1.C2V").string()));
  FileReplacement other((elsewhere / "key.dat").string());
  ASSERT_EQ(other.write("key"), Written::whole);
  ASSERT_TRUE(other.putInPlace());

  EXPECT_EQ(count->flushes(), 2);
  EXPECT_EQ(count->writeThroughRenames(), 2);
  EXPECT_EQ(count->allFlushes(), 3);
  EXPECT_EQ(readBytes(c2v / "k.C2V"), "first");
  EXPECT_EQ(readBytes(c2v / "k_1.C2V"), "second");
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
    EXPECT_TRUE(fs::is_regular_file(temporary));
    EXPECT_EQ(fs::file_size(temporary), 0u);
    ASSERT_EQ(replacement.write("new"), Written::whole);
    EXPECT_EQ(readBytes(temporary), "new");
    EXPECT_EQ(readBytes(target), "an older and longer content");
    ASSERT_TRUE(replacement.putInPlace());
    EXPECT_EQ(replacement.placedPath(), target);
    EXPECT_EQ(readBytes(target), "new");
    EXPECT_FALSE(fs::exists(temporary));
  }
  EXPECT_EQ(readBytes(target), "new");
  EXPECT_EQ(entriesIn(folder), 1u);
}

// The room is taken by making the file that long; a write then makes the file hold exactly its
// text, also when an earlier text or the room was longer.
TEST(FileReplacement, AWriteLeavesExactlyItsTextAfterRoomOrALongerText) {
  TestFolder folder;
  FileReplacement replacement(folder.pathOf("k.C2V"));
  ASSERT_TRUE(replacement.created());
  ASSERT_EQ(replacement.write("the present state"), Written::whole);
  ASSERT_TRUE(replacement.reserve(65536));
  EXPECT_EQ(fs::file_size(replacement.temporaryPath()), 65536u);
  EXPECT_EQ(readBytes(replacement.temporaryPath()).substr(0, 17), "the present state");
  ASSERT_EQ(replacement.write("new"), Written::whole);
  EXPECT_EQ(readBytes(replacement.temporaryPath()), "new");
  ASSERT_TRUE(replacement.putInPlace());
  EXPECT_EQ(readBytes(folder / "k.C2V"), "new");
}

// Only a whole text goes into place: never one that was not written, nor the room that a reserve
// left after it.
TEST(FileReplacement, PutsNoTextInPlaceThatIsNotWhole) {
  TestFolder folder;
  const std::string target = folder.writeFile("k.C2V", "older");
  {
    FileReplacement unwritten(target);
    ASSERT_TRUE(unwritten.created());
    EXPECT_FALSE(unwritten.putInPlace());
    EXPECT_FALSE(unwritten.putInPlaceAs(folder.pathOf("k_1.C2V")));
  }
  {
    FileReplacement reserved(target);
    ASSERT_EQ(reserved.write("text"), Written::whole);
    ASSERT_TRUE(reserved.reserve(4096));
    EXPECT_FALSE(reserved.putInPlace());
  }
  EXPECT_EQ(readBytes(target), "older");
  EXPECT_EQ(entriesIn(folder), 1u);
}

// A push to the disk that failed: the write reports a whole text that is not on the disk, and the
// caller decides where it may go.
TEST(FileReplacement, WriteReportsAWholeTextThatTheDiskDidNotTake) {
  TestFolder folder;
  FileReplacement replacement(folder.pathOf("k.C2V"));
  ASSERT_TRUE(replacement.created());
  const std::unique_ptr<ConfirmationFault> fault =
      failNextConfirmation(folder.root(), FileStep::flush);
  if (!fault) GTEST_SKIP() << "this test program cannot make a file's push to the disk fail";

  EXPECT_EQ(replacement.write("new"), Written::notOnDisk);
  EXPECT_TRUE(fault->struck());
  EXPECT_EQ(readBytes(replacement.temporaryPath()), "new");
}

// A closing that failed may mean that the text never reached the disk: it never takes the
// target's name, and the text before it stays there. It can go under a new name, which replaces
// nothing.
TEST(FileReplacement, TextWhoseClosingFailedNeverTakesTheTargetName) {
  TestFolder folder;
  const std::string target = folder.writeFile("k.C2V", "older");
  FileReplacement replacement(target);
  ASSERT_TRUE(replacement.created());
  const std::unique_ptr<ConfirmationFault> fault =
      failNextConfirmation(folder.root(), FileStep::close);
  if (!fault) GTEST_SKIP() << "this test program cannot make a file's closing fail";

  ASSERT_EQ(replacement.write("new"), Written::whole);
  EXPECT_FALSE(replacement.close());
  EXPECT_TRUE(fault->struck());
  EXPECT_FALSE(replacement.putInPlace());
  EXPECT_EQ(readBytes(target), "older");
  ASSERT_TRUE(replacement.putInPlaceAs(folder.pathOf("k_1.C2V")));
  EXPECT_EQ(readBytes(folder / "k_1.C2V"), "new");
  EXPECT_EQ(entriesIn(folder), 2u);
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
        ASSERT_EQ(replacement.write("new"), Written::whole);
      }
      if (c.folderAtTarget) {
        EXPECT_FALSE(replacement.putInPlace());
        EXPECT_TRUE(replacement.placedPath().empty());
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
    EXPECT_EQ(replacement.write("new"), Written::notWhole);
    EXPECT_FALSE(replacement.putInPlace());
  }
  EXPECT_EQ(readBytes(folder / "C2V"), "a plain file");
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

// An entry that stands at the temporary name is never written into, truncated or followed: a
// leftover file keeps its bytes, and a symbolic link's target is untouched. (At a random name the
// creation tries another name; a process-own name has one try.)
TEST(FileReplacement, NeverWritesIntoAnEntryAtTheTemporaryName) {
  TestFolder folder;
  const std::string target = folder.pathOf("key.xml");
  const std::string temporary = temporaryNameFor(target, processIdText());
  const std::string victim = folder.writeFile("victim", "not yours");

  folder.writeFile(fs::path(temporary).filename().string(), "a leftover of an earlier run");
  {
    FileReplacement replacement(target, TemporaryName::processOwn);
    EXPECT_FALSE(replacement.created());
    EXPECT_EQ(replacement.write("new"), Written::notWhole);
  }
  EXPECT_EQ(readBytes(temporary), "a leftover of an earlier run");
  fs::remove(temporary);

  if (makeSymbolicLink(victim, temporary)) {
    {
      FileReplacement replacement(target, TemporaryName::processOwn);
      EXPECT_FALSE(replacement.created());
      EXPECT_EQ(replacement.write("new"), Written::notWhole);
    }
    EXPECT_EQ(readBytes(victim), "not yours");
    EXPECT_TRUE(fs::is_symlink(temporary));
    // A dangling link is no way in either: nothing is created where it points.
    fs::remove(temporary);
    ASSERT_TRUE(makeSymbolicLink(folder.pathOf("created-through-the-link"), temporary));
    {
      FileReplacement replacement(target, TemporaryName::processOwn);
      EXPECT_FALSE(replacement.created());
    }
    EXPECT_FALSE(fs::exists(folder / "created-through-the-link"));
  }
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
