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

unsigned long currentProcessId() { return GetCurrentProcessId(); }

// LockFileEx locks belong to the handle: a second handle, in this process too, is a second
// holder, and the system releases the lock when the handle closes with its process. Every
// holder locks the same first byte; the file need not be that long.
ExclusiveFileLock::ExclusiveFileLock(const std::string& lockPath, bool waitUntilFree) {
  const HANDLE file = CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  handle_ = reinterpret_cast<std::intptr_t>(file);
  OVERLAPPED start{};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (waitUntilFree ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  held_ = LockFileEx(file, flags, 0, 1, 0, &start) != 0;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (handle_ == -1) return;
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  if (held_) {
    OVERLAPPED start{};
    UnlockFileEx(file, 0, 1, 0, &start);
  }
  CloseHandle(file);
}
