#include "filesystem/held_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The check of a file that could not be looked at or opened for the error `error`: gone when
// nothing is at the name any more (a link to nothing is something, and fails).
ReadingCheck refused(const std::string& path, int error) {
  ReadingCheck check;
  struct stat status;
  if (error == ENOENT && ::lstat(path.c_str(), &status) != 0 && errno == ENOENT) {
    check.outcome = ReadingCheck::Outcome::gone;
    return check;
  }
  check.outcome = error == EWOULDBLOCK ? ReadingCheck::Outcome::held : ReadingCheck::Outcome::failed;
  check.error = describeSystemError(error);
  return check;
}

}  // namespace

// Locks are advisory on POSIX: only a lease (which a file server such as Samba takes on a file
// that a client has open) keeps an opening out, until its holder lets it go. A blocking opening
// would wait for that, for as long as the system allows; this one does not block (a FIFO that
// appeared since the look would hold it), and is tried again while the lease is there.
ReadingCheck checkReadable(const std::string& path, bool knownPlainFile) {
  struct stat status;
  if (!knownPlainFile) {
    if (::stat(path.c_str(), &status) != 0) return refused(path, errno);
    if (!S_ISREG(status.st_mode)) return {ReadingCheck::Outcome::notAFile, {}};
  }
  int descriptor = -1;
  int error = 0;
  const auto open = [&] {
    do {
      descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor >= 0) return HeldFileTry::done;
    error = errno;
    return error == EWOULDBLOCK ? HeldFileTry::held : HeldFileTry::failed;
  };
  if (tryWhileHeld(open, [&] { return path; }) != HeldFileTry::done) return refused(path, error);
  const bool plain = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  ::close(descriptor);
  if (!plain) return {ReadingCheck::Outcome::notAFile, {}};
  return {ReadingCheck::Outcome::readable, {}};
}
