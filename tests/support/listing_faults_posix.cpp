#include "support/listing_faults.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

// The system's own calls, which the linker's --wrap leaves under these names.
extern "C" DIR* __real_opendir(const char* path);
extern "C" struct dirent* __real_readdir(DIR* directory);

namespace {

// The fault in force; one at a time. No memory is taken when a call is looked at, so that a test
// that counts allocations counts none here. The folder is known by its device and inode, whatever
// path opens it.
bool armed = false;
dev_t armedDevice = 0;
ino_t armedInode = 0;
int armedError = 0;
int deliveredBound = 0;
int struckCalls = 0;
// The open listing of the folder, and how many entries it has delivered.
DIR* cutListing = nullptr;
int deliveredSoFar = 0;

class PosixListingFault : public ListingFault {
 public:
  ~PosixListingFault() override {
    armed = false;
    cutListing = nullptr;
  }
  int struck() const override { return struckCalls; }
};

// True when `status` is that of the armed folder.
bool isArmedFolder(const struct stat& status) {
  return status.st_dev == armedDevice && status.st_ino == armedInode;
}

}  // namespace

extern "C" DIR* __wrap_opendir(const char* path) {
  if (!armed) return __real_opendir(path);
  const int saved = errno;
  struct stat status;
  if (deliveredBound == openingFails && stat(path, &status) == 0 && isArmedFolder(status)) {
    ++struckCalls;
    errno = armedError;
    return nullptr;
  }
  errno = saved;
  DIR* directory = __real_opendir(path);
  if (directory == nullptr) return directory;
  const int opened = errno;
  const bool isTheFolder = fstat(dirfd(directory), &status) == 0 && isArmedFolder(status);
  errno = opened;
  if (isTheFolder) {
    cutListing = directory;
    deliveredSoFar = 0;
  } else if (directory == cutListing) {
    cutListing = nullptr;  // the memory of a listing closed since, taken by another one
  }
  return directory;
}

extern "C" struct dirent* __wrap_readdir(DIR* directory) {
  if (armed && directory == cutListing) {
    if (deliveredSoFar >= deliveredBound) {
      ++struckCalls;
      errno = armedError;
      return nullptr;
    }
    ++deliveredSoFar;
  }
  return __real_readdir(directory);
}

std::unique_ptr<ListingFault> cutListings(const std::filesystem::path& folder, unsigned long error,
                                          int delivered) {
  struct stat status;
  if (stat(folder.c_str(), &status) != 0) return nullptr;
  armedDevice = status.st_dev;
  armedInode = status.st_ino;
  armedError = static_cast<int>(error);
  deliveredBound = delivered;
  struckCalls = 0;
  cutListing = nullptr;
  armed = true;
  return std::make_unique<PosixListingFault>();
}
