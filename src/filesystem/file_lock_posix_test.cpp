// The lock file as ordinary users meet it on POSIX, where root opens any file whatever its
// permission bits say: the test takes an ordinary user's place in a child process (the user
// nobody when it runs as root). And what flock's errors say of the lock.
#include "filesystem/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filesystem/held_files.h"
#include "support/file_faults.h"
#include "support/test_clock.h"
#include "support/test_folder.h"

using namespace std::chrono_literals;

namespace {

constexpr uid_t nobody = 65534;

// The lock's state as an ordinary user finds it, from a child process; -1 when no child could
// take an ordinary user's place.
int stateAsAnOrdinaryUser(const std::string& lockPath) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(100);
    _exit(static_cast<int>(ExclusiveFileLock(lockPath, ExclusiveFileLock::Wait::never).state()));
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

// A lock file that a copy from read-only media left without write permission still serves an
// ordinary user: it is opened for reading only. One of another user that this user cannot read
// serves nobody but its owner, and is reported as such.
TEST(ExclusiveFileLock, ServesAnOrdinaryUserThroughAReadOnlyLockFileOnly) {
  const TestFolder folder;
  std::filesystem::permissions(folder.root(), std::filesystem::perms::all);
  const struct {
    const char* what;
    mode_t mode;
    ExclusiveFileLock::State state;
  } cases[] = {
      {"readable by all, writable by none", 0444, ExclusiveFileLock::State::held},
      {"readable by its owner only", 0600, ExclusiveFileLock::State::unavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string lockPath = folder.writeFile("keyfreshen.lock", "");
    if (geteuid() == 0) {
      ASSERT_EQ(chown(lockPath.c_str(), 0, 0), 0);
    }
    ASSERT_EQ(chmod(lockPath.c_str(), c.mode), 0);
    const int state = stateAsAnOrdinaryUser(lockPath);
    if (state < 0) GTEST_SKIP() << "no ordinary user to take the place of here";
    if (geteuid() != 0 && c.mode == 0600) continue;  // the owner may read it: nothing to show
    EXPECT_EQ(state, static_cast<int>(c.state));
    std::filesystem::remove(lockPath);
  }
}

// A file server's lease on the lock file keeps the opening out, which never blocks (a FIFO might
// stand at the name): it is waited for as a held file is, and past the bound the lock is not had,
// with the lock file named as held by another program rather than as one that cannot be opened.
TEST(ExclusiveFileLock, LeaseOnTheLockFileIsWaitedForWithinTheBound) {
  const TestFolder folder;
  const std::string lockPath = folder.writeFile("keyfreshen.lock", "");
  TestClock clock;
  HeldFileWaiting waiting;
  waiting.bound = 1000ms;
  waiting.clock = &clock;
  const ScopedHeldFileWaiting setting(waiting);
  std::unique_ptr<ExclusiveHold> lease = holdLease(lockPath);
  if (!lease) GTEST_SKIP() << "no lease can be had here";
  clock.onPause = [&](std::size_t pause) {
    if (pause == 2) lease.reset();
  };
  {
    const ExclusiveFileLock lock(lockPath, ExclusiveFileLock::Wait::never);
    EXPECT_EQ(lock.state(), ExclusiveFileLock::State::held);
    EXPECT_EQ(clock.pauses, (std::vector<long long>{20, 40}));
  }

  lease = holdLease(lockPath);
  ASSERT_TRUE(lease);
  clock.onPause = nullptr;
  clock.pauses.clear();
  const ExclusiveFileLock lock(lockPath, ExclusiveFileLock::Wait::never);
  EXPECT_EQ(lock.state(), ExclusiveFileLock::State::fileHeld);
  EXPECT_EQ(clock.pauses, (std::vector<long long>{20, 40, 80, 160, 320, 380}));
}

// What a failed try at the lock says (flock's errno): another holder's lock is waited for; a file
// system that takes no locks (some network shares: ENOLCK, EOPNOTSUPP, ENOSYS) is told as such,
// whose advice is a local disk, not rights that would change nothing there; anything else leaves
// the lock unavailable.
TEST(ExclusiveFileLock, LockErrorsAreToldApartByWhatHelps) {
  const struct {
    long error;
    ExclusiveFileLock::State state;
  } cases[] = {
      {EWOULDBLOCK, ExclusiveFileLock::State::busy},
      {ENOLCK, ExclusiveFileLock::State::unsupported},
      {EOPNOTSUPP, ExclusiveFileLock::State::unsupported},
      {ENOSYS, ExclusiveFileLock::State::unsupported},
      {EACCES, ExclusiveFileLock::State::unavailable},
      {EBADF, ExclusiveFileLock::State::unavailable},
      {EIO, ExclusiveFileLock::State::unavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ExclusiveFileLock::stateAfterLockError(c.error), c.state);
  }
}

}  // namespace
