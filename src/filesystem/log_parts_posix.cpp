// Log parts on POSIX: flock marks a part as its run's own (the lock goes with the descriptor when
// the run ends, however it ends), and a part takes its name only once it is locked.
#include "filesystem/log_parts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

int descriptorOf(std::intptr_t handle) { return static_cast<int>(handle); }

// Gives the new part `fresh` the name `path` where no entry has it (renameat2 refuses an existing
// one; where the file system lacks it, a hard link does the same).
bool nameAsNew(const std::string& fresh, const std::string& path) {
  if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(fresh.c_str(), path.c_str()) != 0) return false;
  ::unlink(fresh.c_str());
  return true;
}

}  // namespace

NewFile createLogPart(const std::string& path, std::intptr_t& handle) {
  // Made under a name that no run looks for, locked, and only then named as a part: a run that
  // looks for finished parts never meets this one unlocked.
  const std::string fresh = path + ".new";
  int descriptor = -1;
  do {
    descriptor = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC,
                        0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return errno == EEXIST ? NewFile::nameTaken : NewFile::failed;
  int result = 0;
  do {
    result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0 && nameAsNew(fresh, path)) {
    handle = descriptor;
    return NewFile::created;
  }
  const int error = errno;
  ::close(descriptor);
  ::unlink(fresh.c_str());
  errno = error;
  return error == EEXIST ? NewFile::nameTaken : NewFile::failed;
}

bool appendToLogPart(std::intptr_t handle, const char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t written = ::write(descriptorOf(handle), bytes + done, count - done);
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = EIO;  // a file that takes nothing and says no more
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Opened without blocking (a FIFO at the name must not hold the run) and never through a link.
PartOpening openFinishedLogPart(const std::string& path, std::intptr_t& handle) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return errno == ENOENT ? PartOpening::gone : PartOpening::failed;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return PartOpening::failed;
  }
  int result = 0;
  do {
    result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const bool inUse = errno == EWOULDBLOCK;
    ::close(descriptor);
    return inUse ? PartOpening::inUse : PartOpening::failed;
  }
  handle = descriptor;
  return PartOpening::finished;
}

bool readWholeFile(std::intptr_t handle, std::string& bytes) {
  const int descriptor = descriptorOf(handle);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return false;
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}
