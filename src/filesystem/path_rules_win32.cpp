// Windows path rules: the C runtime's own splitting, joining and absolute paths.
#include "filesystem/path_rules.h"

#include <stdlib.h>

#include <vector>

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

char pathSeparator() { return '\\'; }

// C:\x, \x (the current drive's root), \\server\share and C:x (the drive's own
// current directory) all say where they start; placed in another folder they would name nothing.
bool isRootedPath(const std::string& path) {
  return (!path.empty() && isPathSeparator(path[0])) || !splitPath(path).drive.empty();
}

PathParts splitPath(const std::string& path) {
  // _splitpath writes into buffers of unchecked size; no part can be longer than the whole path,
  // so buffers of that size keep an overlong path from overrunning them.
  const std::size_t size = path.size() + 1;
  std::vector<char> drive(size < 3 ? 3 : size), directory(size), fileName(size), extension(size);
  _splitpath(path.c_str(), drive.data(), directory.data(), fileName.data(), extension.data());
  return {drive.data(), directory.data(), fileName.data(), extension.data()};
}

std::string joinPath(const PathParts& parts) {
  // Room for every part plus what _makepath may insert: a separator, a period, the zero byte.
  std::vector<char> buffer(parts.drive.size() + parts.directory.size() + parts.fileName.size() +
                           parts.extension.size() + 4);
  _makepath(buffer.data(), parts.drive.c_str(), parts.directory.c_str(), parts.fileName.c_str(),
            parts.extension.c_str());
  return buffer.data();
}

bool makeAbsolutePath(const std::string& path, std::string& absolute) {
  char buffer[_MAX_PATH];
  if (!_fullpath(buffer, path.c_str(), sizeof buffer)) return false;
  absolute = buffer;
  return true;
}
