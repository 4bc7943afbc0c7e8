#include "simkey/file_system.h"

#include <io.h>
#include <windows.h>

bool pathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool flushToDisk(std::FILE* file) { return _commit(_fileno(file)) == 0; }

// The C runtime's rename refuses an existing target on Windows; MoveFileEx replaces it.
bool replaceFile(const std::string& source, const std::string& target) {
  return MoveFileExA(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
