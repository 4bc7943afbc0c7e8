#include "simkey/file_system.h"

#include <signal.h>
#include <sys/stat.h>

bool pathExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

void interruptAsAUserWould() { ::raise(SIGINT); }
