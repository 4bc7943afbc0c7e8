#include "files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

// Opened for reading only: flock needs no more, and a lock file that a copy from read-only media
// left without write permission still serves.
bool ExclusiveFileLock::openLockFile(const std::string& lockPath) {
  const int descriptor = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) return false;
  handle_ = descriptor;
  return true;
}

// flock locks belong to the open file: a second opening, in this process too, is a second
// holder, and the lock goes with the descriptor when a process ends however it ends.
ExclusiveFileLock::Attempt ExclusiveFileLock::lockOnce(bool wait) {
  const int descriptor = static_cast<int>(handle_);
  int result = 0;
  do {
    result = ::flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return Attempt::taken;
  return errno == EWOULDBLOCK ? Attempt::busy : Attempt::refused;
}

void ExclusiveFileLock::closeLockFile() { ::close(static_cast<int>(handle_)); }
