#include "run/interruption.h"

#include <atomic>

namespace {

// Lock-free, so that a signal handler (POSIX) and the system's handler thread (Windows) may set
// it.
std::atomic<bool> requested{false};
std::atomic<bool> ending{false};

}  // namespace

bool interruptionRequested() { return requested.load(); }

void requestInterruption() { requested.store(true); }

bool endingRequested() { return ending.load(); }

void requestEnding() {
  ending.store(true);
  requested.store(true);
}

void forgetInterruptions() {
  requested.store(false);
  ending.store(false);
}
