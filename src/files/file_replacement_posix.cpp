#include "files/file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// A renamed entry reaches the disk with its folder: without this, a medium pulled out soon after
// the run may show the old file again, or the new one under its temporary name. Its result is not
// looked at: the rename itself has happened, and a folder that cannot be opened or flushed here
// (a file system that keeps no such data) leaves nothing better to do.
void flushFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

// rename replaces the target atomically on POSIX.
bool renameOver(const std::string& source, const std::string& target) {
  if (std::rename(source.c_str(), target.c_str()) != 0) return false;
  flushFolderOf(target);
  return true;
}

bool flushToDisk(std::FILE* file) { return ::fsync(::fileno(file)) == 0; }

std::string processIdText() { return std::to_string(static_cast<long>(getpid())); }
