#include "filesystem/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/test_folder.h"

using namespace std::chrono_literals;

namespace {

TEST(ExclusiveFileLock, HasOneHolderAtATime) {
  const TestFolder folder;
  const std::string lockPath = folder.pathOf("key.xml.lock");
  {
    const ExclusiveFileLock first(lockPath, ExclusiveFileLock::Wait::untilFree);
    ASSERT_TRUE(first.held());
    EXPECT_TRUE(std::filesystem::exists(lockPath));
    // A second holder, even in the same process, does not get it while the first holds it.
    const ExclusiveFileLock second(lockPath, ExclusiveFileLock::Wait::never);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.state(), ExclusiveFileLock::State::busy);
  }
  // Released at the end of its holder, and the lock file stays for the next one.
  EXPECT_TRUE(std::filesystem::exists(lockPath));
  const ExclusiveFileLock next(lockPath, ExclusiveFileLock::Wait::never);
  EXPECT_TRUE(next.held());
}

TEST(ExclusiveFileLock, IsNotHeldWhereNoLockFileCanBeMade) {
  const TestFolder folder;
  const std::string inTheWay = folder.makeDirectory("key.xml.lock");
  const std::string places[] = {folder.pathOf("missing") + "/key.xml.lock", inTheWay};
  for (const std::string& place : places) {
    SCOPED_TRACE(place);
    EXPECT_EQ(ExclusiveFileLock(place, ExclusiveFileLock::Wait::untilFree).state(),
              ExclusiveFileLock::State::unavailable);
    // The bounded wait gives up at once there, and without a word of waiting.
    int announcements = 0;
    const ExclusiveFileLock bounded(place, 10000ms, [&] { ++announcements; });
    EXPECT_EQ(bounded.state(), ExclusiveFileLock::State::unavailable);
    EXPECT_EQ(announcements, 0);
  }
}

// The bounded wait on either side of its bound. The other holder is a second lock in this
// process, which counts as another holder on both platforms.
TEST(ExclusiveFileLock, BoundedWaitTakesTheLockOnlyWhenItIsLetGoWithinTheBound) {
  enum class Holder {
    none,
    letsGoSoon,  // lets go 200 ms after the waiter has said that it waits
    keepsIt,     // keeps it until the waiter has given up
  };
  const struct {
    const char* what;
    Holder holder;
    std::chrono::milliseconds bound;
    ExclusiveFileLock::State state;
    int announcements;
  } cases[] = {
      {"free lock, no wait allowed", Holder::none, 0ms, ExclusiveFileLock::State::held, 0},
      {"let go within the bound", Holder::letsGoSoon, 10000ms, ExclusiveFileLock::State::held, 1},
      {"kept past a bound of 300 ms", Holder::keepsIt, 300ms, ExclusiveFileLock::State::busy, 1},
      {"kept, no wait allowed", Holder::keepsIt, 0ms, ExclusiveFileLock::State::busy, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TestFolder folder;
    const std::string lockPath = folder.pathOf("keyfreshen.lock");
    std::unique_ptr<ExclusiveFileLock> other;
    if (c.holder != Holder::none) {
      other = std::make_unique<ExclusiveFileLock>(lockPath, ExclusiveFileLock::Wait::untilFree);
      ASSERT_TRUE(other->held());
    }
    int announcements = 0;
    std::thread lettingGo;
    {
      const ExclusiveFileLock waiter(lockPath, c.bound, [&] {
        ++announcements;
        if (c.holder == Holder::letsGoSoon && !lettingGo.joinable()) {
          lettingGo = std::thread([&other] {
            std::this_thread::sleep_for(200ms);
            other.reset();
          });
        }
      });
      if (lettingGo.joinable()) lettingGo.join();
      EXPECT_EQ(waiter.state(), c.state);
      EXPECT_EQ(announcements, c.announcements);
      // Whoever holds the lock now keeps everybody else out.
      EXPECT_EQ(ExclusiveFileLock(lockPath, ExclusiveFileLock::Wait::never).state(),
                ExclusiveFileLock::State::busy);
    }
    // The waiter that gave up took nothing with it; the one that took the lock let it go.
    other.reset();
    EXPECT_TRUE(ExclusiveFileLock(lockPath, ExclusiveFileLock::Wait::never).held());
  }
}

// A request to stop waiting ends the wait between two tries, long before the bound, and takes
// nothing: the holder keeps the lock.
TEST(ExclusiveFileLock, WaitEndsAtOnceWhenAskedToStop) {
  const TestFolder folder;
  const std::string lockPath = folder.pathOf("keyfreshen.lock");
  const ExclusiveFileLock other(lockPath, ExclusiveFileLock::Wait::untilFree);
  ASSERT_TRUE(other.held());
  int asked = 0;
  const ExclusiveFileLock waiter(lockPath, 3600000ms, [] {}, [&asked] { return ++asked == 3; });
  EXPECT_EQ(waiter.state(), ExclusiveFileLock::State::abandoned);
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(other.held());
}

// A symbolic link in the lock file's place is never followed: not to a file, which would then be
// locked in the link's stead, nor to a missing one, which would be created where it points.
TEST(ExclusiveFileLock, IsNotHeldThroughASymbolicLink) {
  const TestFolder folder;
  const std::string target = folder.writeFile("elsewhere", "");
  const std::string lockPath = folder.pathOf("keyfreshen.lock");
  std::error_code error;
  std::filesystem::create_symlink(target, lockPath, error);
  if (error) GTEST_SKIP() << "symbolic links cannot be made here";
  EXPECT_EQ(ExclusiveFileLock(lockPath, ExclusiveFileLock::Wait::never).state(),
            ExclusiveFileLock::State::unavailable);
  std::filesystem::remove(lockPath);
  std::filesystem::create_symlink(folder.pathOf("made-through-the-link"), lockPath);
  EXPECT_EQ(ExclusiveFileLock(lockPath, ExclusiveFileLock::Wait::never).state(),
            ExclusiveFileLock::State::unavailable);
  EXPECT_FALSE(std::filesystem::exists(folder / "made-through-the-link"));
}

}  // namespace
