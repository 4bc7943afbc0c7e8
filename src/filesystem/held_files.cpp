/*
 * Repeats a file operation while its attempt answers `held`, with a sleep between tries. The
 * setting and the current span's end are process-wide statics that the scoped objects change and
 * put back, so nested objects must end in reverse order. tryWhileHeld reads both after a first try
 * that found the file held, and fixes the wait's bound from them.
 */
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

// The end of the innermost span, in the time of the setting's clock; none while no span lives.
struct SpanEnd {
  bool set = false;
  std::chrono::milliseconds at{0};
};

SpanEnd& spanEnd() {
  static SpanEnd end;
  return end;
}

WaitClock& clockOf(const HeldFileWaiting& waiting) {
  static SteadyClock steadyClock;
  return waiting.clock ? *waiting.clock : steadyClock;
}

}  // namespace

ScopedHeldFileWaiting::ScopedHeldFileWaiting(HeldFileWaiting waiting)
    : previous_(std::exchange(processWaiting(), std::move(waiting))) {}

ScopedHeldFileWaiting::~ScopedHeldFileWaiting() { processWaiting() = std::move(previous_); }

HeldFileWaitSpan::HeldFileWaitSpan(int bounds)
    : hadEnd_(spanEnd().set), previousEnd_(spanEnd().at) {
  const HeldFileWaiting& waiting = processWaiting();
  const std::chrono::milliseconds end = clockOf(waiting).now() + bounds * waiting.bound;
  // An inner span can shorten the time but not extend it: with the outer end at 5000 ms, an inner
  // one reckoned at 7000 leaves 5000 in force.
  if (!hadEnd_ || end < previousEnd_) spanEnd().at = end;
  spanEnd().set = true;
}

HeldFileWaitSpan::~HeldFileWaitSpan() {
  spanEnd().set = hadEnd_;
  spanEnd().at = previousEnd_;
}

HeldFileTry tryWhileHeld(const std::function<HeldFileTry()>& attempt,
                         const std::function<std::string()>& heldPath) {
  HeldFileTry outcome = attempt();
  if (outcome != HeldFileTry::held) return outcome;
  // A copy: the word to the user may change the setting while it writes (so that it never waits).
  const HeldFileWaiting waiting = processWaiting();
  WaitClock& clock = clockOf(waiting);
  const std::chrono::milliseconds start = clock.now();
  std::chrono::milliseconds bound = waiting.bound;
  if (spanEnd().set) {
    // A span already past gives a negative rest, which counts as zero; with 300 ms left and a
    // bound of 1000, the wait gets 300.
    bound = std::min(bound, std::max(spanEnd().at - start, std::chrono::milliseconds(0)));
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
    // With a bound of 1000 ms and tries that take no time, they come at 0, 20, 60, 140, 300, 620
    // and 1000 ms; the word to the user goes out at 300.
    clock.sleepFor(std::min(pause, bound - waited));
    pause = std::min(2 * pause, longestHeldFilePause);
    outcome = attempt();
  }
  return outcome;
}
