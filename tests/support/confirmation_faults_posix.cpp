#include "support/confirmation_faults.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// The system's own calls, which the linker's --wrap leaves under these names.
extern "C" int __real_fsync(int descriptor);
extern "C" int __real_close(int descriptor);

namespace {

// The fault in force; one at a time. No memory is taken when a call is looked at, so that a test
// that counts allocations counts none here.
bool armed = false;
bool hasStruck = false;
FileStep armedStep = FileStep::flush;
std::string armedFolder;  // canonical, with a separator at its end

// True, once, when `step` of `descriptor` is the one to fail.
bool strikes(int descriptor, FileStep step) {
  if (!armed || step != armedStep) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  char path[4096];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  const std::size_t size = static_cast<std::size_t>(length);
  const bool inFolder = size > armedFolder.size() &&
                        armedFolder.compare(0, armedFolder.size(), path, armedFolder.size()) == 0 &&
                        std::strchr(path + armedFolder.size(), '/') == nullptr;
  const bool temporary = size > 4 && std::strcmp(path + size - 4, ".tmp") == 0;
  if (!inFolder || !temporary) return false;
  armed = false;
  hasStruck = true;
  return true;
}

class PosixConfirmationFault : public ConfirmationFault {
 public:
  ~PosixConfirmationFault() override { armed = false; }
  bool struck() const override { return hasStruck; }
};

}  // namespace

extern "C" int __wrap_fsync(int descriptor) {
  if (strikes(descriptor, FileStep::flush)) {
    errno = EIO;
    return -1;
  }
  return __real_fsync(descriptor);
}

extern "C" int __wrap_close(int descriptor) {
  if (strikes(descriptor, FileStep::close)) {
    __real_close(descriptor);
    errno = EIO;
    return -1;
  }
  return __real_close(descriptor);
}

std::unique_ptr<ConfirmationFault> failNextConfirmation(const std::filesystem::path& folder,
                                                        FileStep step) {
  armedFolder = std::filesystem::canonical(folder).string() + "/";
  armedStep = step;
  hasStruck = false;
  armed = true;
  return std::make_unique<PosixConfirmationFault>();
}
