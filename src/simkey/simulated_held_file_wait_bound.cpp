// A program linked with the simulated key: the tests may set the bound in the environment. A
// value that is not a whole number of seconds from 0 to 3600 leaves the run's own bound.
#include <cstdlib>

#include "run/held_file_wait_bound.h"
#include "run/run_frame.h"

std::chrono::milliseconds heldFileWaitBound() {
  const char* value = std::getenv("KEYFRESHEN_HELD_FILE_WAIT_SECONDS");
  if (value == nullptr || *value == '\0') return programHeldFileWaitBound;
  long seconds = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || seconds > 3600) return programHeldFileWaitBound;
    seconds = seconds * 10 + (*c - '0');
  }
  if (seconds > 3600) return programHeldFileWaitBound;
  return std::chrono::seconds(seconds);
}
