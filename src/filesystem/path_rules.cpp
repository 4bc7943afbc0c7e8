/*
 * Shares the steps that need no platform code of their own, leaving separators, splitting and
 * joining to the platform's functions.
 */
#include "filesystem/path_rules.h"

#include <algorithm>

std::string toBackslashes(std::string text) {
  std::replace(text.begin(), text.end(), '/', pathSeparator());
  return text;
}

std::string pathBesideExecutable(const char* folder, const std::string& name) {
  // A null folder counts as empty, which leaves the bare name.
  const PathParts place = splitPath(folder ? folder : "");
  const PathParts file = splitPath(name);
  return joinPath({place.drive, place.directory, file.fileName, file.extension});
}
