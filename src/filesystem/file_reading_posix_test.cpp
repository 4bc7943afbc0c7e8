// What the reading of an update file finds on POSIX: plain files are read; a FIFO is never waited
// for (where the listing told its type it is not opened at all, and an opening in its place never
// blocks), nor is a device read; an entry removed since the listing is gone; a link to nothing, a
// file that the user may not read and a read that the medium fails are failures with what the
// system said; and a file server's lease keeps the opening out until it is let go, which is
// waited for as a held file is, on a clock of the test's own.
#include "filesystem/file_reading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "filesystem/held_files.h"
#include "support/file_faults.h"
#include "support/read_faults.h"
#include "support/test_clock.h"
#include "support/test_folder.h"

using namespace std::chrono_literals;

namespace {

constexpr ByteMemory mallocMemory{std::malloc, std::free};

TEST(ReadListedFile, TellsWhatStandsAtTheName) {
  const TestFolder folder;
  const std::string plain = folder.writeFile("u.v2c", "<hasp_info/>");
  ASSERT_EQ(mkfifo(folder.pathOf("fifo.v2c").c_str(), 0644), 0);
  std::filesystem::create_symlink("missing.v2c", folder.pathOf("dangling.v2c"));
  std::filesystem::create_symlink("loop.v2c", folder.pathOf("loop.v2c"));
  std::filesystem::create_symlink("/dev/null", folder.pathOf("device.v2c"));
  std::filesystem::create_directory(folder.pathOf("folder.v2c"));
  const struct {
    std::string path;
    bool knownPlainFile;
    FileReading::Outcome outcome;
    SystemError::Kind kind;
    const char* code;
    const char* bytes;
  } cases[] = {
      {plain, true, FileReading::Outcome::read, SystemError::Kind::none, "", "<hasp_info/>"},
      {plain, false, FileReading::Outcome::read, SystemError::Kind::none, "", "<hasp_info/>"},
      // A FIFO or a folder where the listing told a plain file: one came in its place since.
      {folder.pathOf("fifo.v2c"), false, FileReading::Outcome::notAFile, SystemError::Kind::none,
       "", ""},
      {folder.pathOf("fifo.v2c"), true, FileReading::Outcome::notAFile, SystemError::Kind::none,
       "", ""},
      {folder.pathOf("folder.v2c"), false, FileReading::Outcome::notAFile,
       SystemError::Kind::none, "", ""},
      {folder.pathOf("folder.v2c"), true, FileReading::Outcome::notAFile, SystemError::Kind::none,
       "", ""},
      {folder.pathOf("device.v2c"), false, FileReading::Outcome::notAFile,
       SystemError::Kind::none, "", ""},
      {folder.pathOf("device.v2c"), true, FileReading::Outcome::notAFile, SystemError::Kind::none,
       "", ""},
      {folder.pathOf("gone.v2c"), false, FileReading::Outcome::gone, SystemError::Kind::none, "",
       ""},
      // The listing told a plain file, which is gone by the time it is opened.
      {folder.pathOf("gone.v2c"), true, FileReading::Outcome::gone, SystemError::Kind::none, "",
       ""},
      {folder.pathOf("dangling.v2c"), false, FileReading::Outcome::failed,
       SystemError::Kind::notFound, "ENOENT", ""},
      {folder.pathOf("dangling.v2c"), true, FileReading::Outcome::failed,
       SystemError::Kind::notFound, "ENOENT", ""},
      {folder.pathOf("loop.v2c"), false, FileReading::Outcome::failed, SystemError::Kind::other,
       "ELOOP", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.knownPlainFile ? " (listed as a plain file)" : ""));
    const FileReading reading = readListedFile(c.path, c.knownPlainFile, mallocMemory);
    EXPECT_EQ(reading.outcome, c.outcome);
    EXPECT_EQ(reading.error.kind, c.kind);
    EXPECT_EQ(reading.error.code, c.code);
    EXPECT_EQ(std::string(reading.bytes.data() ? reading.bytes.data() : "", reading.bytes.size()),
              c.bytes);
  }
}

// A file that opened and then cannot be read, for an error of the medium: a failure with the
// system's error, not a file without bytes.
TEST(ReadListedFile, ReadThatTheMediumFailsIsAFailureWithItsError) {
  const TestFolder folder;
  const std::string plain = folder.writeFile("u.v2c", "<hasp_info/>");
  const std::unique_ptr<ReadFault> fault = failReads(EIO, 1);

  const FileReading reading = readListedFile(plain, true, mallocMemory);

  EXPECT_EQ(fault->struck(), 1);
  EXPECT_EQ(reading.outcome, FileReading::Outcome::failed);
  EXPECT_EQ(reading.error.kind, SystemError::Kind::inputOutput);
  EXPECT_EQ(reading.error.code, "EIO");
  EXPECT_EQ(reading.bytes.data(), nullptr);
}

constexpr uid_t nobody = 65534;

// The reading of `path` as an ordinary user, from a child process (the user nobody where the test
// runs as root, whom permission bits do not stop): its outcome, and 16 more where the error is a
// refusal of access; -1 when no child could take an ordinary user's place.
int readingAsAnOrdinaryUser(const std::string& path) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(100);
    const FileReading reading = readListedFile(path, true, mallocMemory);
    _exit(static_cast<int>(reading.outcome) +
          (reading.error.kind == SystemError::Kind::accessDenied && reading.error.code == "EACCES"
               ? 16
               : 0));
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

// A file that the user may not read fails at its opening, with the system's refusal; one that
// every user may read is read.
TEST(ReadListedFile, FileThatTheUserMayNotReadIsRefusedAtItsOpening) {
  const TestFolder folder;
  std::filesystem::permissions(folder.root(), std::filesystem::perms::all);
  const struct {
    const char* what;
    mode_t mode;
    int outcome;
  } cases[] = {
      {"readable by its owner only", 0600, static_cast<int>(FileReading::Outcome::failed) + 16},
      {"readable by all", 0644, static_cast<int>(FileReading::Outcome::read)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.writeFile("u.v2c", "<hasp_info/>");
    if (geteuid() == 0) {
      ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const int outcome = readingAsAnOrdinaryUser(path);
    if (outcome < 0) GTEST_SKIP() << "no ordinary user to take the place of here";
    if (geteuid() != 0 && c.mode == 0600) continue;  // the owner may read it: nothing to show
    EXPECT_EQ(outcome, c.outcome);
    std::filesystem::remove(path);
  }
}

// A lease on an update file: the opening, which never blocks (a FIFO might have come in its
// place), meets it at once; it is tried again after each pause, goes ahead once the lease is let
// go, and past the bound tells that the file is held.
TEST(ReadListedFile, WaitsForALeaseWithinTheBound) {
  const TestFolder folder;
  const std::string update = folder.writeFile("u.v2c", "<hasp_info/>");
  TestClock clock;
  HeldFileWaiting waiting;
  waiting.bound = 1000ms;
  waiting.clock = &clock;
  const ScopedHeldFileWaiting setting(waiting);
  std::unique_ptr<ExclusiveHold> lease = holdLease(update);
  if (!lease) GTEST_SKIP() << "no lease can be had here";
  clock.onPause = [&](std::size_t pause) {
    if (pause == 3) lease.reset();
  };

  const FileReading reading = readListedFile(update, true, mallocMemory);
  EXPECT_EQ(reading.outcome, FileReading::Outcome::read);
  EXPECT_EQ(std::string(reading.bytes.data(), reading.bytes.size()), "<hasp_info/>");
  EXPECT_EQ(clock.pauses, (std::vector<long long>{20, 40, 80}));

  lease = holdLease(update);
  ASSERT_TRUE(lease);
  clock.onPause = nullptr;
  clock.pauses.clear();
  const FileReading held = readListedFile(update, false, mallocMemory);
  EXPECT_EQ(held.outcome, FileReading::Outcome::held);
  EXPECT_EQ(held.error.kind, SystemError::Kind::held);
  EXPECT_EQ(clock.pauses, (std::vector<long long>{20, 40, 80, 160, 320, 380}));
}

}  // namespace
