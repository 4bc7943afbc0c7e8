#include "filesystem/path_rules.h"

#include <algorithm>

std::string toBackslashes(std::string text) {
  std::replace(text.begin(), text.end(), '/', pathSeparator());
  return text;
}

std::string pathBesideExecutable(const char* programPath, const std::string& name) {
  const PathParts program = splitPath(programPath ? programPath : "");
  const PathParts file = splitPath(name);
  return joinPath({program.drive, program.directory, file.fileName, file.extension});
}
