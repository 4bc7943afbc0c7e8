#include "filesystem/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "filesystem/held_files.h"

namespace {

FileReading outcome(FileReading::Outcome outcome, int error = 0) {
  FileReading reading;
  reading.outcome = outcome;
  if (error != 0) reading.error = describeSystemError(error);
  return reading;
}

// The reading of a file that could not be looked at or opened for the error `error`: gone when
// nothing is at the name any more (a link to nothing is something, and fails).
FileReading refused(const std::string& path, int error) {
  struct stat status;
  if (error == ENOENT && ::lstat(path.c_str(), &status) != 0 && errno == ENOENT) {
    return outcome(FileReading::Outcome::gone);
  }
  return outcome(error == EWOULDBLOCK ? FileReading::Outcome::held : FileReading::Outcome::failed,
                 error);
}

}  // namespace

// Locks are advisory on POSIX: only a lease (which a file server such as Samba takes on a file
// that a client has open) keeps an opening out, until its holder lets it go. A blocking opening
// would wait for that, for as long as the system allows, and for a writer where a FIFO has come to
// stand at the name since it was listed or looked at: this one does not block, is tried again
// while the lease is there, and what it opened is looked at before anything is read.
FileReading readListedFile(const std::string& path, bool knownPlainFile, ByteMemory memory) {
  struct stat status;
  if (!knownPlainFile) {
    if (::stat(path.c_str(), &status) != 0) return refused(path, errno);
    if (!S_ISREG(status.st_mode)) return outcome(FileReading::Outcome::notAFile);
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

  FileReading reading;
  if (::fstat(descriptor, &status) != 0) {
    reading = outcome(FileReading::Outcome::failed, errno);
  } else if (!S_ISREG(status.st_mode)) {
    reading = outcome(FileReading::Outcome::notAFile);
  } else {
    const auto readSome = [&](char* into, std::size_t room, std::size_t& count) {
      ssize_t got;
      do {
        got = ::read(descriptor, into, room);
      } while (got < 0 && errno == EINTR);
      if (got < 0) {
        error = errno;
        return false;
      }
      count = static_cast<std::size_t>(got);
      return true;
    };
    reading = readOpenedFile(readSome, static_cast<std::uint64_t>(status.st_size), memory);
    if (reading.outcome == FileReading::Outcome::failed) reading.error = describeSystemError(error);
  }
  ::close(descriptor);
  return reading;
}
