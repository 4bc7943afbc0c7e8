#include "support/file_faults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "support/test_folder.h"

bool makeSymbolicLink(const std::string& target, const std::filesystem::path& link) {
  return symlink(target.c_str(), link.c_str()) == 0;
}

namespace {

class PosixNamedFile : public NativelyNamedFile {
 public:
  explicit PosixNamedFile(std::filesystem::path file) : file_(std::move(file)) {}
  ~PosixNamedFile() override {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }

 private:
  std::filesystem::path file_;
};

}  // namespace

std::unique_ptr<NativelyNamedFile> makeFileNamedNatively(const std::filesystem::path& folder,
                                                         const std::string& name,
                                                         const std::string& bytes) {
  writeBytes(folder / name, bytes);
  return std::make_unique<PosixNamedFile>(folder / name);
}

bool makeFifo(const std::filesystem::path& path) { return mkfifo(path.c_str(), 0644) == 0; }

std::string fullDevicePath() { return access("/dev/full", W_OK) == 0 ? "/dev/full" : ""; }

std::unique_ptr<ExclusiveHold> holdExclusively(const std::filesystem::path&) { return nullptr; }

std::unique_ptr<ExclusiveHold> holdAgainstReplacement(const std::filesystem::path&) {
  return nullptr;
}

namespace {

class PosixLock : public ExclusiveHold {
 public:
  explicit PosixLock(int descriptor) : descriptor_(descriptor) {}
  ~PosixLock() override { close(descriptor_); }
  PosixLock(const PosixLock&) = delete;
  PosixLock& operator=(const PosixLock&) = delete;

 private:
  int descriptor_;
};

}  // namespace

std::unique_ptr<ExclusiveHold> lockAsARunDoes(const std::filesystem::path& file) {
  const int descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return nullptr;
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    close(descriptor);
    return nullptr;
  }
  return std::make_unique<PosixLock>(descriptor);
}
