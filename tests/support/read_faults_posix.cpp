#include "support/read_faults.h"

#include <unistd.h>

#include <cerrno>

// The system's own call, which the linker's --wrap leaves under this name.
extern "C" ssize_t __real_read(int descriptor, void* into, size_t count);

namespace {

// The fault in force; one at a time.
int callsLeft = 0;
int struckCalls = 0;
int armedError = 0;

class PosixReadFault : public ReadFault {
 public:
  ~PosixReadFault() override { callsLeft = 0; }
  int struck() const override { return struckCalls; }
};

}  // namespace

extern "C" ssize_t __wrap_read(int descriptor, void* into, size_t count) {
  if (callsLeft > 0) {
    --callsLeft;
    ++struckCalls;
    errno = armedError;
    return -1;
  }
  return __real_read(descriptor, into, count);
}

std::unique_ptr<ReadFault> failReads(unsigned long error, int calls) {
  armedError = static_cast<int>(error);
  struckCalls = 0;
  callsLeft = calls;
  return std::make_unique<PosixReadFault>();
}
