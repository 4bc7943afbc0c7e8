#include "files/file_replacement.h"

#include <io.h>
#include <windows.h>

// The C runtime's rename refuses an existing target on Windows; MoveFileExA replaces it, and
// with MOVEFILE_WRITE_THROUGH returns only when the rename is on the disk.
bool renameOver(const std::string& source, const std::string& target) {
  return MoveFileExA(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// _commit is FlushFileBuffers on the stream's handle.
bool flushToDisk(std::FILE* file) { return _commit(_fileno(file)) == 0; }

std::string processIdText() { return std::to_string(GetCurrentProcessId()); }
