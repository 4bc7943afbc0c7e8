/*
 * Passes output from the thread that reads it to a thread waiting for a text; one mutex guards the
 * collected bytes and the closed flag.
 */
#include "support/process.h"

#include <chrono>

bool OutputWatch::waitFor(const std::string& text, int timeoutSeconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(timeoutSeconds),
                    [&] { return closed_ || seen_.find(text) != std::string::npos; });
  // Searched again, since the wait also ends on closing or timeout.
  return seen_.find(text) != std::string::npos;
}

void OutputWatch::add(const char* bytes, std::size_t count) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    seen_.append(bytes, count);
  }
  changed_.notify_all();
}

void OutputWatch::close() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}
