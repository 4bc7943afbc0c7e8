#include "simkey/file_system.h"

#include <windows.h>

bool pathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void interruptAsAUserWould() { GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0); }
