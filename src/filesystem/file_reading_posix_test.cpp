// What an update file's opening for reading finds on POSIX: plain files open; a FIFO is not
// opened at all (its opening would wait for a writer); an entry removed since the listing is gone;
// a link to nothing fails with what the system said; and a file server's lease keeps the opening
// out until it is let go, which is waited for as a held file is, on a clock of the test's own.
#include "filesystem/held_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/file_faults.h"
#include "support/test_clock.h"
#include "support/test_folder.h"

using namespace std::chrono_literals;

namespace {

TEST(CheckReadable, TellsWhatStandsAtTheName) {
  const TestFolder folder;
  const std::string plain = folder.writeFile("u.v2c", "<hasp_info/>");
  ASSERT_EQ(mkfifo(folder.pathOf("fifo.v2c").c_str(), 0644), 0);
  std::filesystem::create_symlink("missing.v2c", folder.pathOf("dangling.v2c"));
  std::filesystem::create_symlink("loop.v2c", folder.pathOf("loop.v2c"));
  std::filesystem::create_directory(folder.pathOf("folder.v2c"));
  const struct {
    std::string path;
    bool knownPlainFile;
    ReadingCheck::Outcome outcome;
    SystemError::Kind kind;
    const char* code;
  } cases[] = {
      {plain, true, ReadingCheck::Outcome::readable, SystemError::Kind::none, ""},
      {plain, false, ReadingCheck::Outcome::readable, SystemError::Kind::none, ""},
      {folder.pathOf("fifo.v2c"), false, ReadingCheck::Outcome::notAFile, SystemError::Kind::none,
       ""},
      {folder.pathOf("folder.v2c"), false, ReadingCheck::Outcome::notAFile,
       SystemError::Kind::none, ""},
      {folder.pathOf("gone.v2c"), false, ReadingCheck::Outcome::gone, SystemError::Kind::none, ""},
      // The listing told a plain file, which is gone by the time it is opened.
      {folder.pathOf("gone.v2c"), true, ReadingCheck::Outcome::gone, SystemError::Kind::none, ""},
      {folder.pathOf("dangling.v2c"), false, ReadingCheck::Outcome::failed,
       SystemError::Kind::notFound, "ENOENT"},
      {folder.pathOf("loop.v2c"), false, ReadingCheck::Outcome::failed, SystemError::Kind::other,
       "ELOOP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.knownPlainFile ? " (listed as a plain file)" : ""));
    const ReadingCheck check = checkReadable(c.path, c.knownPlainFile);
    EXPECT_EQ(check.outcome, c.outcome);
    EXPECT_EQ(check.error.kind, c.kind);
    EXPECT_EQ(check.error.code, c.code);
  }
}

// A lease on an update file: the opening, which never blocks (a FIFO might have come in its
// place), meets it at once; it is tried again after each pause, goes ahead once the lease is let
// go, and past the bound tells that the file is held.
TEST(CheckReadable, WaitsForALeaseWithinTheBound) {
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

  EXPECT_EQ(checkReadable(update, true).outcome, ReadingCheck::Outcome::readable);
  EXPECT_EQ(clock.pauses, (std::vector<long long>{20, 40, 80}));

  lease = holdLease(update);
  ASSERT_TRUE(lease);
  clock.onPause = nullptr;
  clock.pauses.clear();
  const ReadingCheck held = checkReadable(update, false);
  EXPECT_EQ(held.outcome, ReadingCheck::Outcome::held);
  EXPECT_EQ(held.error.kind, SystemError::Kind::held);
  EXPECT_EQ(clock.pauses, (std::vector<long long>{20, 40, 80, 160, 320, 380}));
}

}  // namespace
