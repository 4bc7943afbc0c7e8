#include "filesystem/directories.h"

#include "filesystem/path_rules.h"

std::string ensureSubdirectory(const char* programPath, const std::string& name) {
  const std::string path = toBackslashes(pathBesideExecutable(programPath, name));
  return createDirectoryOrExisting(path) ? path : std::string();
}
