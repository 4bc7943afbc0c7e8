#include "simkey/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

bool pathExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

bool flushToDisk(std::FILE* file) { return ::fsync(::fileno(file)) == 0; }

// POSIX rename replaces the target atomically.
bool replaceFile(const std::string& source, const std::string& target) {
  return std::rename(source.c_str(), target.c_str()) == 0;
}
