// POSIX path rules: only '/' separates, there are no drives, and absolute paths are made
// lexically, so that the file need not exist and symbolic links are not followed.
#include "filesystem/path_rules.h"

#include <climits>
#include <unistd.h>

#include <vector>

bool isPathSeparator(char c) { return c == '/'; }

char pathSeparator() { return '/'; }

bool isRootedPath(const std::string& path) { return !path.empty() && path[0] == '/'; }

PathParts splitPath(const std::string& path) {
  PathParts parts;
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  parts.directory = path.substr(0, nameStart);
  const std::size_t dot = path.find_last_of('.');
  // A period before the name belongs to a directory: in "v1.2/keyfreshen" the dot is at 2 and the
  // name starts at 5, so the extension is empty.
  const std::size_t extensionStart = dot == std::string::npos || dot < nameStart ? path.size() : dot;
  parts.fileName = path.substr(nameStart, extensionStart - nameStart);
  parts.extension = path.substr(extensionStart);
  return parts;
}

std::string joinPath(const PathParts& parts) {
  return parts.drive + parts.directory + parts.fileName + parts.extension;
}

namespace {

bool currentDirectory(std::string& directory) {
  std::vector<char> buffer(PATH_MAX);
  if (!getcwd(buffer.data(), buffer.size())) return false;
  directory = buffer.data();
  return true;
}

}  // namespace

bool makeAbsolutePath(const std::string& path, std::string& absolute) {
  std::string full;
  if (path.empty() || path[0] != '/') {
    if (!currentDirectory(full)) return false;
    // Returns before the slash is appended; otherwise the trailing-separator rule below would end
    // the current directory in '/'.
    if (path.empty()) {
      absolute = full;
      return true;
    }
    full += '/';
  }
  full += path;

  std::vector<std::string> components;
  std::size_t start = 0;
  // The bound includes full.size(), where substr still gives an empty string; the last component
  // sets end to full.size(), so start passes it and the loop ends.
  while (start <= full.size()) {
    std::size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string component = full.substr(start, end - start);
    if (component == "..") {
      // At the root there is nothing to remove, so "/../../k.log" becomes "/k.log".
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }

  std::string result;
  for (const std::string& component : components) result += "/" + component;
  // back() needs a non-empty string, which holds because full begins with '/' here.
  const bool trailingSeparator = full.back() == '/';
  // One test covers both cases, so "/../" gives "/" and not "//".
  if (result.empty() || trailingSeparator) result += '/';
  // PATH_MAX counts the terminating zero, hence >=. The caller's string is assigned only after
  // this check and keeps its old value on failure.
  if (result.size() >= PATH_MAX) return false;
  absolute = result;
  return true;
}
