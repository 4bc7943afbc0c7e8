#include "files/file_replacement.h"

#include <windows.h>

// The C runtime's rename refuses an existing target on Windows; MoveFileExA replaces it.
bool renameOver(const std::string& source, const std::string& target) {
  return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::string processIdText() { return std::to_string(GetCurrentProcessId()); }
