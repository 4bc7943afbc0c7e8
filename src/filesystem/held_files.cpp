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

}  // namespace

ScopedHeldFileWaiting::ScopedHeldFileWaiting(HeldFileWaiting waiting)
    : previous_(std::exchange(processWaiting(), std::move(waiting))) {}

ScopedHeldFileWaiting::~ScopedHeldFileWaiting() { processWaiting() = std::move(previous_); }

HeldFileTry tryWhileHeld(const std::function<HeldFileTry()>& attempt,
                         const std::function<std::string()>& heldPath) {
  HeldFileTry outcome = attempt();
  if (outcome != HeldFileTry::held) return outcome;
  // A copy: the word to the user may itself write to a held file (the log) and wait for it.
  const HeldFileWaiting waiting = processWaiting();
  static SteadyClock steadyClock;
  WaitClock& clock = waiting.clock ? *waiting.clock : steadyClock;
  const std::chrono::milliseconds start = clock.now();
  std::chrono::milliseconds pause = firstHeldFilePause;
  bool told = false;
  while (outcome == HeldFileTry::held) {
    const std::chrono::milliseconds waited = clock.now() - start;
    if (waited >= waiting.bound) break;
    if (waiting.stopWaiting && waiting.stopWaiting()) break;
    if (!told && waited >= heldFileMoment) {
      told = true;
      if (waiting.onLongWait) waiting.onLongWait(heldPath(), waiting.bound);
    }
    clock.sleepFor(std::min(pause, waiting.bound - waited));
    pause = std::min(2 * pause, longestHeldFilePause);
    outcome = attempt();
  }
  return outcome;
}
