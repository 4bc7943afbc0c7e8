#include "run/interruption.h"

#include <atomic>

namespace {

// Lock-free, so that a signal handler (POSIX) and the system's handler thread (Windows) may set
// it.
std::atomic<bool> requested{false};

}  // namespace

bool interruptionRequested() { return requested.load(); }

void requestInterruption() { requested.store(true); }

void forgetInterruptions() { requested.store(false); }
