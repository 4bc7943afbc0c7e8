/*
 * Places the path, then creates it; only the creation's failure empties the result.
 */
#include "filesystem/directories.h"

#include "filesystem/path_rules.h"

std::string ensureSubdirectory(const char* folder, const std::string& name) {
  const std::string path = toBackslashes(pathBesideExecutable(folder, name));
  return createDirectoryOrExisting(path) ? path : std::string();
}
