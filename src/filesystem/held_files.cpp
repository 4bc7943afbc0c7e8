#include "filesystem/held_files.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace {

class SteadyClock : public WaitClock {
 public:
  std::chrono::milliseconds now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  void sleepFor(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

HeldFileWaiting& processWaiting() {
  static HeldFileWaiting waiting;
  return waiting;
}

HeldFileWaitAllowance*& innermostAllowance() {
  static HeldFileWaitAllowance* allowance = nullptr;
  return allowance;
}

WaitClock& clockOf(const HeldFileWaiting& waiting) {
  static SteadyClock steadyClock;
  return waiting.clock ? *waiting.clock : steadyClock;
}

}  // namespace

ScopedHeldFileWaiting::ScopedHeldFileWaiting(HeldFileWaiting waiting)
    : previous_(std::exchange(processWaiting(), std::move(waiting))) {}

ScopedHeldFileWaiting::~ScopedHeldFileWaiting() { processWaiting() = std::move(previous_); }

const HeldFileWaiting& heldFileWaiting() { return processWaiting(); }

HeldFileWaitAllowance::HeldFileWaitAllowance(int bounds)
    : left_(bounds * processWaiting().bound), outer_(innermostAllowance()) {
  innermostAllowance() = this;
}

HeldFileWaitAllowance::~HeldFileWaitAllowance() { innermostAllowance() = outer_; }

std::chrono::milliseconds HeldFileWaitAllowance::left() const {
  return std::max(left_, std::chrono::milliseconds(0));
}

HeldFileWaitAllowance* HeldFileWaitAllowance::innermost() { return innermostAllowance(); }

HeldFileTry tryWhileHeld(const std::function<HeldFileTry()>& attempt,
                         const std::function<std::string()>& heldPath) {
  HeldFileTry outcome = attempt();
  if (outcome != HeldFileTry::held) return outcome;
  // A copy: the word to the user may change the setting while it writes (so that it never waits).
  const HeldFileWaiting waiting = processWaiting();
  WaitClock& clock = clockOf(waiting);
  const std::chrono::milliseconds start = clock.now();
  std::chrono::milliseconds bound = waiting.bound;
  for (const HeldFileWaitAllowance* allowance = HeldFileWaitAllowance::innermost(); allowance;
       allowance = allowance->outer()) {
    bound = std::min(bound, allowance->left());
  }
  std::chrono::milliseconds pause = firstHeldFilePause;
  bool told = false;
  while (outcome == HeldFileTry::held) {
    const std::chrono::milliseconds waited = clock.now() - start;
    if (waited >= bound) break;
    if (waiting.stopWaiting && waiting.stopWaiting()) break;
    if (!told && waited >= heldFileMoment) {
      told = true;
      if (waiting.onLongWait) waiting.onLongWait(heldPath(), bound);
    }
    clock.sleepFor(std::min(pause, bound - waited));
    pause = std::min(2 * pause, longestHeldFilePause);
    outcome = attempt();
  }
  // The time from the first try's answer to the last try's: the wait, and nothing of the work
  // around it.
  const std::chrono::milliseconds waited = clock.now() - start;
  for (HeldFileWaitAllowance* allowance = HeldFileWaitAllowance::innermost(); allowance;
       allowance = allowance->outer()) {
    allowance->spend(waited);
  }
  return outcome;
}
