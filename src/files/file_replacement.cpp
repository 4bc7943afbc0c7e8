#include "files/file_replacement.h"

std::string temporaryNameFor(const std::string& path) {
  return path + "." + processIdText() + ".tmp";
}
