#include "support/file_faults.h"

#include <sys/stat.h>
#include <unistd.h>

bool makeSymbolicLink(const std::string& target, const std::filesystem::path& link) {
  return symlink(target.c_str(), link.c_str()) == 0;
}

bool makeFifo(const std::filesystem::path& path) { return mkfifo(path.c_str(), 0644) == 0; }

std::string fullDevicePath() { return access("/dev/full", W_OK) == 0 ? "/dev/full" : ""; }

std::unique_ptr<ExclusiveHold> holdExclusively(const std::filesystem::path&) { return nullptr; }

std::unique_ptr<ExclusiveHold> holdAgainstReplacement(const std::filesystem::path&) {
  return nullptr;
}
