#include "filesystem/file_replacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A renamed entry reaches the disk with its folder: without this, a medium pulled out soon after
// the run may show the old file again, or the new one under its temporary name. Its result is not
// looked at: the rename itself has happened, and a folder that cannot be opened or flushed here
// (a file system that keeps no such data) leaves nothing better to do.
// No memory is taken here: the rename has happened, and a lack of memory must not make it look
// as if it had not.
void flushFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  char folder[4096] = ".";
  if (slash != std::string::npos) {
    if (slash + 2 > sizeof folder) return;
    path.copy(folder, slash + 1);
    folder[slash + 1] = '\0';
  }
  const int descriptor = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

int descriptorOf(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

NewFile createNewFile(const std::string& path, std::intptr_t& handle) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return errno == EEXIST ? NewFile::nameTaken : NewFile::failed;
  handle = descriptor;
  return NewFile::created;
}

bool writeWholeFile(std::intptr_t handle, const std::string& bytes) {
  const int descriptor = descriptorOf(handle);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::pwrite(descriptor, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = EIO;  // a file that takes nothing and says no more
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  int cut = 0;
  do {
    cut = ::ftruncate(descriptor, static_cast<off_t>(bytes.size()));
  } while (cut != 0 && errno == EINTR);
  return cut == 0;
}

// posix_fallocate takes the blocks where the file system can (and writes zeros where it cannot),
// so the room is the disk's own promise, and a file-size limit refuses it now rather than later.
bool extendFileTo(std::intptr_t handle, std::uint64_t size) {
  int error = 0;
  do {
    error = ::posix_fallocate(descriptorOf(handle), 0, static_cast<off_t>(size));
  } while (error == EINTR);
  // posix_fallocate returns its error rather than setting errno.
  if (error != 0) errno = error;
  return error == 0;
}

bool flushToDisk(std::intptr_t handle) {
  int result = 0;
  do {
    result = ::fsync(descriptorOf(handle));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// close is not tried again after EINTR: on Linux the descriptor is gone whatever it returns.
bool closeFile(std::intptr_t handle) { return ::close(descriptorOf(handle)) == 0; }

// rename replaces the target atomically on POSIX, and no other program's hold stops it.
Renamed renameOver(const std::string& source, const std::string& target) {
  if (std::rename(source.c_str(), target.c_str()) != 0) return Renamed::refused;
  flushFolderOf(target);
  return Renamed::done;
}

// renameat2 with RENAME_NOREPLACE refuses an existing target in one step; where the file system
// lacks it, a hard link (which refuses an existing name too) and the removal of the old name.
Renamed renameAsNew(const std::string& source, const std::string& target) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return Renamed::refused;
    if (::link(source.c_str(), target.c_str()) != 0) return Renamed::refused;
    ::unlink(source.c_str());
  }
  flushFolderOf(target);
  return Renamed::done;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string processIdText() { return std::to_string(static_cast<long>(getpid())); }

bool randomBytes(unsigned char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::getrandom(bytes + done, count - done, GRND_NONBLOCK);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}
