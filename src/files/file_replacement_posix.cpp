#include "files/file_replacement.h"

#include <unistd.h>

#include <cstdio>

// rename replaces the target atomically on POSIX.
bool renameOver(const std::string& source, const std::string& target) {
  return std::rename(source.c_str(), target.c_str()) == 0;
}

std::string processIdText() { return std::to_string(static_cast<long>(getpid())); }
