// End-to-end tests on file systems that a test mounts in its own folder: a small disk that another
// program fills while the key takes an update, a file system whose folders do not tell the type
// of their entries, beside the usual one that does, and one that a program serves in user space
// (FUSE). Linux as root only (see tests/support/scratch_mount.h); elsewhere these tests are
// skipped, with the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "simkey/disk_filler.h"
#include "support/end_to_end.h"
#include "support/file_faults.h"
#include "support/scratch_mount.h"

namespace fs = std::filesystem;

namespace {

// Long enough for any run of this suite, short enough that a run that waits for a FIFO's writer
// fails soon instead of holding up the suite.
constexpr int hangTimeoutSeconds = 30;

class FileSystems : public EndToEnd {};

// Options for `simkey issue` that give an update `count` features.
std::vector<std::string> features(int count) {
  std::vector<std::string> options;
  for (int i = 1; i <= count; ++i) {
    options.insert(options.end(), {"--feature", "feature-" + std::to_string(1000 + i)});
  }
  return options;
}

// A disk of 4 MiB holds "C2V". The simulated key fills it right before it installs the update,
// after the run has stored its first record and taken the room for the next. The key file lies on
// another disk, so the key takes the update; the record of its new state then needs nothing of the
// full disk but the room taken before, and it goes in whole. The update's 300 features make the
// state after it (about 11 KB) take more of the disk's 4 KiB pages than the state before it (about
// 200 bytes) took: a room that is no more than a file's length, sparse on the disk, would leave
// the record without them.
TEST_F(FileSystems, DiskThatFillsDuringTheInstallationStillTakesItsRecord) {
  fs::create_directories(app_ / "C2V");
  std::string whyNot;
  const std::unique_ptr<ScratchMount> disk = mountSmallDisk(app_ / "C2V", 4 << 20, whyNot);
  if (!disk) GTEST_SKIP() << whyNot;
  issue("u.v2c", features(300));
  const fs::path filler = app_ / "C2V" / "filler";
  ProcessOptions options;
  options.environment = {{fillDiskBeforeUpdateVariable, filler.string()}};

  const ProcessResult result = run(options);

  // The filler took what the record and its room of about 1 MiB left of the disk.
  EXPECT_GT(fs::file_size(filler), 3000000u);
  fs::remove(filler);
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  EXPECT_NE(state.find("feature-1300"), std::string::npos);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + installed("u.v2c") + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + installed("u.v2c") + recordLine()}));
  EXPECT_EQ(onlySnapshot(), state);
}

// A disk whose entries run out: "C2V" on a disk that takes two entries, its own folder and one
// file. The first record takes the file; the temporary file of the record after the installation
// cannot be created (ENOSPC). The run stops before the installation with the full disk's message
// and advice, the key untouched, and the first record named before the failure.
TEST_F(FileSystems, DiskWithoutRoomForTheNextTemporaryFileStopsTheRunBeforeTheInstallation) {
  fs::create_directories(app_ / "C2V");
  std::string whyNot;
  const std::unique_ptr<ScratchMount> disk = mountSmallDisk(app_ / "C2V", 4 << 20, whyNot, 2);
  if (!disk) GTEST_SKIP() << whyNot;
  issue("u.v2c");
  const std::string stateBefore = keyState();

  const ProcessResult result = run();

  const std::vector<std::string> names = snapshotNames();
  ASSERT_EQ(names.size(), 1u);
  const std::string failure =
      u8"Не хватает места для следующей записи состояния ключа в файл C2V\n\"" + (app_ / "C2V" / names[0]).string() +
      u8"\".\nФайл \"u.v2c\" не устанавливался.\n"
      u8"Освободите место на диске и запустите программу снова.\n";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + recordLine() + failure + "\r\n\n"));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + recordLine() + failure + "\r\n"}));
  EXPECT_EQ(keyState(), stateBefore);
  EXPECT_EQ(onlySnapshot(), stateBefore);
}

// The program's folder on a FUSE file system (bindfs, as rclone's or smbnetfs's mount of a share
// would be): such a file system keeps a lock from other computers and puts a flush on the
// server's disk only as far as its program does. The run says so in one line, on the console and
// in the log, before the key is asked, and goes on to do its job there.
TEST_F(FileSystems, ProgramFolderOnAFuseFileSystemIsSaidToBeSoBeforeTheKeyIsAsked) {
  // The folder that the mount mirrors on the program's folder takes the program, so that the
  // program's folder is empty for the mount (FUSE 2 mounts on an empty folder only).
  const fs::path share = scratch_ / "share";
  fs::create_directories(share);
  fs::rename(program_, share / program_.filename());
  std::string whyNot;
  const std::unique_ptr<ScratchMount> fuse = mountUserSpaceFileSystem(app_, share, whyNot);
  if (!fuse) GTEST_SKIP() << whyNot;
  issue("u.v2c");
  ASSERT_TRUE(fs::exists(share / "V2C" / "u.v2c"));

  const ProcessResult result = run();

  const std::string fuseLine =
      u8" Папка программы в файловой системе FUSE: блокировка и запись ненадёжны.\n";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + fuseLine + installed("u.v2c") + recordLine()));
  EXPECT_TRUE(logIs(log(), {fuseLine + keyIdLine() + installed("u.v2c") + recordLine()}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
}

// Whether the folder that holds "V2C" tells the type of each entry when it is listed. Where it
// does, a plain file is known to be one from the listing, and every other entry is asked about;
// where it does not, every entry is asked about.
struct Listing {
  const char* what;
  bool typesTold;
};

const Listing listings[] = {
    {"entry types told", true},
    {"entry types not told", false},
};

void PrintTo(const Listing& listing, std::ostream* out) { *out << listing.what; }

class UpdateFilesListed : public FileSystems, public testing::WithParamInterface<Listing> {};

// "V2C" holds a plain update file, a symbolic link to an update file elsewhere, a FIFO and a
// folder named like an update. Both update files are installed, the FIFO is passed over without
// being opened (which would wait for a writer that never comes), and the folder is not entered.
TEST_P(UpdateFilesListed, PlainFilesAndLinksToThemAreInstalledAndNothingElseIsOpened) {
  const fs::path v2c = app_ / "V2C";
  fs::create_directories(v2c);
  std::unique_ptr<ScratchMount> untyped;
  if (!GetParam().typesTold) {
    std::string whyNot;
    untyped = mountFileSystemWithoutEntryTypes(v2c, scratch_ / "untyped.img", whyNot);
    if (!untyped) GTEST_SKIP() << whyNot;
  }
  issue("1-plain.v2c", {"--counter", "1"});
  const fs::path elsewhere = scratch_ / "linked.v2c";
  simkey({"issue", keyFile_.string(), elsewhere.string(), "--counter", "2"});
  if (!makeSymbolicLink(elsewhere.string(), v2c / "2-link.v2c")) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  if (!makeFifo(v2c / "3-fifo.v2c")) GTEST_SKIP() << "a FIFO cannot be made here";
  fs::create_directory(v2c / "4-folder.v2c");
  issue("4-folder.v2c/u.v2c", {"--counter", "3"});
  ProcessOptions options;
  options.timeoutSeconds = hangTimeoutSeconds;

  const ProcessResult result = run(options);

  EXPECT_EQ(result.exitCode, 0);
  const std::string lines = installed("1-plain.v2c") + installed("2-link.v2c");
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + recordLine()}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>2<"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, UpdateFilesListed, testing::ValuesIn(listings),
                         [](const testing::TestParamInfo<Listing>& info) {
                           return info.param.typesTold ? "types_told" : "types_not_told";
                         });

}  // namespace
