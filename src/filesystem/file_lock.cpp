#include "filesystem/file_lock.h"

#include <algorithm>
#include <thread>

namespace {

// Often enough that a waiting run goes on soon after the other lets go, seldom enough to cost
// nothing while it waits.
constexpr std::chrono::milliseconds retryInterval(100);

}  // namespace

ExclusiveFileLock::State ExclusiveFileLock::stateAfter(Attempt attempt) {
  switch (attempt) {
    case Attempt::taken: return State::held;
    case Attempt::busy: return State::busy;
    case Attempt::unsupported: return State::unsupported;
    case Attempt::refused: break;
  }
  return State::unavailable;
}

ExclusiveFileLock::Attempt ExclusiveFileLock::attemptAfterLockError(long error) {
  switch (stateAfterLockError(error)) {
    case State::busy: return Attempt::busy;
    case State::unsupported: return Attempt::unsupported;
    default: break;
  }
  return Attempt::refused;
}

ExclusiveFileLock::ExclusiveFileLock(const std::string& lockPath, Wait wait) {
  state_ = openLockFile(lockPath);
  if (state_ != State::held) return;
  state_ = stateAfter(lockOnce(wait == Wait::untilFree));
}

// The system's own waiting lock has no bound on POSIX (flock), so the bounded wait tries again
// and again without waiting, the same on both platforms.
ExclusiveFileLock::ExclusiveFileLock(const std::string& lockPath, std::chrono::milliseconds bound,
                                     const std::function<void()>& onWait,
                                     const std::function<bool()>& stopWaiting) {
  state_ = openLockFile(lockPath);
  if (state_ != State::held) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + bound;
  bool announced = false;
  for (;;) {
    const Attempt attempt = lockOnce(false);
    if (attempt != Attempt::busy) {
      state_ = stateAfter(attempt);
      return;
    }
    if (!announced) {
      announced = true;
      if (onWait) onWait();
    }
    if (stopWaiting && stopWaiting()) {
      state_ = State::abandoned;
      return;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      state_ = State::busy;
      return;
    }
    // The last try falls on the deadline itself.
    std::this_thread::sleep_for(std::min<Clock::duration>(retryInterval, deadline - now));
  }
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (handle_ != -1) closeLockFile();
}
