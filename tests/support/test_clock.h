#pragma once

// A clock for the waiting for held files that moves only when the waiting sleeps, or when a test
// moves it: no real time passes. `onPause`, when set, runs after each pause with its number (from
// 1), so that a holder can let go in the middle of a wait.
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "filesystem/held_files.h"

class TestClock : public WaitClock {
 public:
  std::chrono::milliseconds now() override { return now_; }
  void sleepFor(std::chrono::milliseconds pause) override {
    pauses.push_back(pause.count());
    now_ += pause;
    if (onPause) onPause(pauses.size());
  }
  void advance(std::chrono::milliseconds time) { now_ += time; }

  std::vector<long long> pauses;
  std::function<void(std::size_t)> onPause;

 private:
  std::chrono::milliseconds now_{0};
};
