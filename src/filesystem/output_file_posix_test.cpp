// What stands at a file's name on POSIX besides plain files: a FIFO, whose opening would wait for
// the other end, and devices.
#include "filesystem/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "filesystem/held_files.h"
#include "support/file_faults.h"
#include "support/test_clock.h"
#include "support/test_folder.h"

using namespace std::chrono_literals;

namespace {

// Only a plain file is opened, never through a link; anything else is refused at once, and no
// write reaches it.
TEST(OutputFile, OpensOnlyAPlainFileAndRefusesTheRestWithoutWaiting) {
  const TestFolder folder;
  ASSERT_EQ(mkfifo(folder.pathOf("fifo").c_str(), 0644), 0);
  const std::string plain = folder.writeFile("plain", "");
  std::filesystem::create_symlink(plain, folder.pathOf("link-to-plain"));
  std::filesystem::create_symlink(folder.pathOf("fifo"), folder.pathOf("link-to-fifo"));
  const struct {
    std::string path;
    bool opens;
  } cases[] = {
      {plain, true},
      {folder.pathOf("link-to-plain"), false},
      {folder.pathOf("fifo"), false},
      {folder.pathOf("link-to-fifo"), false},
      {"/dev/null", false},
      {"/dev/full", false},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"a", "wb", "rb"}) {
      SCOPED_TRACE(c.path + " " + mode);
      if (!std::filesystem::exists(c.path)) continue;
      OutputFile file(nullptr, c.path);
      EXPECT_EQ(file.open(mode), c.opens);
      if (!c.opens) {
        EXPECT_EQ(file.write("x\n", 2), 0u);
      }
    }
  }
}

// A file server's lease on the log (Samba, the NFS server): the opening, which never blocks, meets
// it at once. It is tried again after each pause, as a blocking opening would wait for the lease,
// and goes ahead once the lease is let go; past the bound it fails and says that the file was held.
TEST(OutputFile, OpeningWaitsForALeaseWithinTheBound) {
  const TestFolder folder;
  const std::string path = folder.writeFile("keyfreshen.log", "");
  TestClock clock;
  HeldFileWaiting waiting;
  waiting.bound = 1000ms;
  waiting.clock = &clock;
  const ScopedHeldFileWaiting setting(waiting);
  std::unique_ptr<ExclusiveHold> lease = holdLease(path);
  if (!lease) GTEST_SKIP() << "no lease can be had here";
  clock.onPause = [&](std::size_t pause) {
    if (pause == 3) lease.reset();
  };
  {
    OutputFile log(nullptr, path);
    EXPECT_TRUE(log.open("a"));
    EXPECT_EQ(log.openError().kind, SystemError::Kind::none);
    EXPECT_EQ(clock.pauses, (std::vector<long long>{20, 40, 80}));
  }

  lease = holdLease(path);
  ASSERT_TRUE(lease);
  clock.onPause = nullptr;
  clock.pauses.clear();
  OutputFile log(nullptr, path);
  EXPECT_FALSE(log.open("a"));
  EXPECT_EQ(log.openError().kind, SystemError::Kind::held);
  EXPECT_EQ(clock.pauses, (std::vector<long long>{20, 40, 80, 160, 320, 380}));
}

}  // namespace
