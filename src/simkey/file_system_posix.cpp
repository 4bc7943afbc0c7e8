#include "simkey/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool pathExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

bool flushToDisk(std::FILE* file) { return ::fsync(::fileno(file)) == 0; }

// POSIX rename replaces the target atomically.
bool replaceFile(const std::string& source, const std::string& target) {
  return std::rename(source.c_str(), target.c_str()) == 0;
}

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

// flock locks belong to the open file: a second opening, in this process too, is a second
// holder, and the lock goes with the descriptor when a process ends however it ends.
ExclusiveFileLock::ExclusiveFileLock(const std::string& lockPath, bool waitUntilFree) {
  const int descriptor = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) return;
  handle_ = descriptor;
  int result = 0;
  do {
    result = ::flock(descriptor, LOCK_EX | (waitUntilFree ? 0 : LOCK_NB));
  } while (result != 0 && errno == EINTR);
  held_ = result == 0;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}
