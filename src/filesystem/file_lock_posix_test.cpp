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

// What an ordinary user finds of the lock, from a child process: its state and the kind of what
// the system said. The state is -1 when no child could take an ordinary user's place.
struct FoundLock {
  int state = -1;
  int errorKind = -1;
};

FoundLock lockAsAnOrdinaryUser(const std::string& lockPath) {
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(255);
    const ExclusiveFileLock lock(lockPath, ExclusiveFileLock::Wait::never);
    _exit(static_cast<int>(lock.state()) * 16 + static_cast<int>(lock.error().kind));
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {};
  if (WEXITSTATUS(status) == 255) return {};
  return {WEXITSTATUS(status) / 16, WEXITSTATUS(status) % 16};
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
    SystemError::Kind error;  // what the system said of the opening
  } cases[] = {
      {"readable by all, writable by none", 0444, ExclusiveFileLock::State::held,
       SystemError::Kind::none},
      {"readable by its owner only", 0600, ExclusiveFileLock::State::unavailable,
       SystemError::Kind::accessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string lockPath = folder.writeFile("keyfreshen.lock", "");
    if (geteuid() == 0) {
      ASSERT_EQ(chown(lockPath.c_str(), 0, 0), 0);
    }
    ASSERT_EQ(chmod(lockPath.c_str(), c.mode), 0);
    const FoundLock found = lockAsAnOrdinaryUser(lockPath);
    if (found.state < 0) GTEST_SKIP() << "no ordinary user to take the place of here";
    if (geteuid() != 0 && c.mode == 0600) continue;  // the owner may read it: nothing to show
    EXPECT_EQ(found.state, static_cast<int>(c.state));
    EXPECT_EQ(found.errorKind, static_cast<int>(c.error));
    std::filesystem::remove(lockPath);
  }
}

// Where the lock file cannot be opened or is no plain file, the lock keeps what the system said of
// the step that failed, for the message to name the cause: a link at the name (which the opening
// refuses to follow), or a folder or a FIFO that opened but is no plain file, each named so; a
// folder that is missing, as the system said it.
TEST(ExclusiveFileLock, KeepsWhatTheSystemSaidOfTheStepThatFailed) {
  const TestFolder folder;
  const std::string lockPath = folder.pathOf("keyfreshen.lock");
  const std::string plain = folder.writeFile("elsewhere", "");
  const struct {
    const char* what;
    std::function<void()> make;
    std::string path;
    SystemError::Kind kind;
    const char* code;
  } cases[] = {
      {"a folder", [&] { std::filesystem::create_directory(lockPath); }, lockPath,
       SystemError::Kind::notAPlainFile, "S_IFDIR"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(lockPath.c_str(), 0644), 0); }, lockPath,
       SystemError::Kind::notAPlainFile, "S_IFIFO"},
      {"a link to a plain file", [&] { std::filesystem::create_symlink(plain, lockPath); },
       lockPath, SystemError::Kind::notAPlainFile, "ELOOP"},
      {"a link to nothing",
       [&] { std::filesystem::create_symlink(folder.pathOf("nothing"), lockPath); }, lockPath,
       SystemError::Kind::notAPlainFile, "ELOOP"},
      {"a missing folder", [] {}, folder.pathOf("missing") + "/keyfreshen.lock",
       SystemError::Kind::notFound, "ENOENT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const ExclusiveFileLock lock(c.path, ExclusiveFileLock::Wait::never);
    EXPECT_EQ(lock.state(), ExclusiveFileLock::State::unavailable);
    EXPECT_EQ(lock.error().kind, c.kind);
    EXPECT_EQ(lock.error().code, c.code);
    std::filesystem::remove(lockPath);
  }
  // Once held, nothing failed.
  const ExclusiveFileLock lock(lockPath, ExclusiveFileLock::Wait::never);
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(lock.error().kind, SystemError::Kind::none);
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
