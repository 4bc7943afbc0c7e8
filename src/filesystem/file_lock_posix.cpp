#include "filesystem/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "filesystem/held_files.h"

namespace {

// O_NONBLOCK: a FIFO at the name would hold the opening until a writer came, and Ctrl+C could not
// end that wait (the call is restarted after the handler). Opened so, it is refused as no plain
// file below; flock does not look at the flag. A lease that another program (a file server)
// holds on the file makes such an opening fail at once where a blocking one would wait for the
// lease to be let go: it is tried again as a held file is (held_files.h).
int openWithoutFollowing(const std::string& path, int flags) {
  int descriptor = -1;
  int error = 0;
  const auto open = [&] {
    do {
      descriptor = ::open(path.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor >= 0) return HeldFileTry::done;
    error = errno;
    return error == EWOULDBLOCK ? HeldFileTry::held : HeldFileTry::failed;
  };
  // The caller reads the opening's errno, whatever the waiting called since.
  if (tryWhileHeld(open, [&] { return path; }) != HeldFileTry::done) errno = error;
  return descriptor;
}

}  // namespace

// Opened for reading only: flock needs no more, and a lock file that a copy from read-only media
// left without write permission still serves. A missing one is created as a new file; a symbolic
// link in its place is never followed, and anything but a plain file is refused, so that the lock
// cannot be made to create or hold a file elsewhere.
ExclusiveFileLock::State ExclusiveFileLock::openLockFile(const std::string& lockPath) {
  int descriptor = -1;
  // Another run may create the file between the two opens: then it is opened as it stands.
  for (int tries = 0; tries < 3 && descriptor < 0; ++tries) {
    descriptor = openWithoutFollowing(lockPath, 0);
    if (descriptor >= 0 || errno != ENOENT) break;
    descriptor = openWithoutFollowing(lockPath, O_CREAT | O_EXCL);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor < 0) {
    const int opening = errno;
    error_ = describeSystemError(opening);
    // O_NOFOLLOW refuses a symbolic link at the name with ELOOP: a link, not a loop of them.
    if (opening == ELOOP) error_.kind = SystemError::Kind::notAPlainFile;
    return opening == EWOULDBLOCK ? State::fileHeld : State::unavailable;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    error_ = lastSystemError();
    ::close(descriptor);
    return State::unavailable;
  }
  if (!S_ISREG(status.st_mode)) {
    error_ = describeNoPlainFile(status.st_mode & S_IFMT);
    ::close(descriptor);
    return State::unavailable;
  }
  handle_ = descriptor;
  return State::held;
}

// flock locks belong to the open file: a second opening, in this process too, is a second
// holder, and the lock goes with the descriptor when a process ends however it ends.
ExclusiveFileLock::Attempt ExclusiveFileLock::lockOnce(bool wait) {
  const int descriptor = static_cast<int>(handle_);
  int result = 0;
  do {
    result = ::flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    error_ = SystemError();
    return Attempt::taken;
  }
  const int error = errno;
  error_ = describeSystemError(error);
  return attemptAfterLockError(error);
}

ExclusiveFileLock::State ExclusiveFileLock::stateAfterLockError(long error) {
  switch (error) {
    case EWOULDBLOCK: return State::busy;
    // A file system that takes no locks at all (some network shares): no other holder would be
    // kept out there, whatever this run did.
    case ENOLCK:
    case EOPNOTSUPP:
    case ENOSYS: return State::unsupported;
    default: return State::unavailable;
  }
}

void ExclusiveFileLock::closeLockFile() { ::close(static_cast<int>(handle_)); }
