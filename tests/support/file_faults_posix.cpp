#include "support/file_faults.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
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
    // The error is ignored because the test may have removed the file already, and a destructor
    // must not throw.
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

bool letFifoReaderGo(const std::filesystem::path& path) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  close(descriptor);
  return true;
}

std::string fullDevicePath() { return access("/dev/full", W_OK) == 0 ? "/dev/full" : ""; }

namespace {

// Saves the process's file-size limit and SIGXFSZ action, replaces both, and puts them back at its
// end. It cannot be copied, since each copy would restore them again.
class LimitedFile : public FullFile {
 public:
  explicit LimitedFile(std::string path) : path_(std::move(path)) {
    getrlimit(RLIMIT_FSIZE, &previousLimit_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previousAction_);
    struct rlimit none = previousLimit_;
    // Only the soft limit drops; with the hard limit unchanged, the destructor may raise it again
    // without privileges.
    none.rlim_cur = 0;
    isLimited_ = setrlimit(RLIMIT_FSIZE, &none) == 0;
  }
  ~LimitedFile() override {
    // The limit goes back before the signal action; the other way round, a write in between could
    // end the process.
    setrlimit(RLIMIT_FSIZE, &previousLimit_);
    sigaction(SIGXFSZ, &previousAction_, nullptr);
  }
  LimitedFile(const LimitedFile&) = delete;
  LimitedFile& operator=(const LimitedFile&) = delete;

  const std::string& path() const override { return path_; }
  bool isLimited() const { return isLimited_; }

 private:
  std::string path_;
  struct rlimit previousLimit_ {};
  struct sigaction previousAction_ {};
  bool isLimited_ = false;
};

}  // namespace

std::unique_ptr<FullFile> makeFullFile(const std::filesystem::path& folder,
                                       const std::string& name) {
  // The file is created before the limit applies. From then on, programs started by this process
  // inherit the limit too.
  writeBytes(folder / name, "");
  auto file = std::make_unique<LimitedFile>((folder / name).string());
  // Leaving here destroys the object, which restores the signal action.
  if (!file->isLimited()) return nullptr;
  return file;
}

std::string straceProgram() { return access("/usr/bin/strace", X_OK) == 0 ? "/usr/bin/strace" : ""; }

std::unique_ptr<ExclusiveHold> holdExclusively(const std::filesystem::path&) { return nullptr; }

std::unique_ptr<ExclusiveHold> holdAgainstReplacement(const std::filesystem::path&) {
  return nullptr;
}

namespace {

class PosixLock : public ExclusiveHold {
 public:
  explicit PosixLock(int descriptor) : descriptor_(descriptor) {}
  // Closing the descriptor also releases the flock; O_CLOEXEC at the opening keeps started
  // programs from holding it on.
  ~PosixLock() override { close(descriptor_); }
  PosixLock(const PosixLock&) = delete;
  PosixLock& operator=(const PosixLock&) = delete;

 private:
  int descriptor_;
};

}  // namespace

namespace {

class PosixLease : public ExclusiveHold {
 public:
  PosixLease(int descriptor, struct sigaction previous)
      : descriptor_(descriptor), previous_(previous) {}
  ~PosixLease() override {
    // The lease goes first and the signal action last, because SIGIO's default action would end
    // the process.
    fcntl(descriptor_, F_SETLEASE, F_UNLCK);
    close(descriptor_);
    sigaction(SIGIO, &previous_, nullptr);
  }
  PosixLease(const PosixLease&) = delete;
  PosixLease& operator=(const PosixLease&) = delete;

 private:
  int descriptor_;
  struct sigaction previous_;
};

}  // namespace

std::unique_ptr<ExclusiveHold> holdLease(const std::filesystem::path& file) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  // Ignored before the lease exists, so that no signal can arrive unprepared; both failure paths
  // below restore it.
  sigaction(SIGIO, &ignore, &previous);
  const int descriptor = open(file.c_str(), O_RDWR | O_CLOEXEC);
  // A write lease is granted only while nobody else has the file open.
  if (descriptor >= 0 && fcntl(descriptor, F_SETLEASE, F_WRLCK) == 0) {
    return std::make_unique<PosixLease>(descriptor, previous);
  }
  if (descriptor >= 0) close(descriptor);
  sigaction(SIGIO, &previous, nullptr);
  return nullptr;
}

std::unique_ptr<ExclusiveHold> lockAsARunDoes(const std::filesystem::path& file) {
  const int descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return nullptr;
  // LOCK_NB makes a lock held elsewhere fail at once instead of blocking the test. A flock belongs
  // to the opening, so a second call in this process is refused too.
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    close(descriptor);
    return nullptr;
  }
  return std::make_unique<PosixLock>(descriptor);
}
