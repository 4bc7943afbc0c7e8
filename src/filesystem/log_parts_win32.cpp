// Log parts on Windows: a part's run keeps it open without sharing writing or deletion, so that
// an opening for deletion meets a sharing violation until the run has let it go (the system
// closes the handle when the process ends, however it ends).
#include "filesystem/log_parts.h"

#include <windows.h>

namespace {

HANDLE fileOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// CREATE_NEW refuses every existing entry, a reparse point among them, and
// FILE_FLAG_OPEN_REPARSE_POINT keeps the system from following one. With append access alone,
// every write goes to the end.
NewFile createLogPart(const std::string& path, std::intptr_t& handle) {
  const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFile::nameTaken
                                                                      : NewFile::failed;
  }
  handle = reinterpret_cast<std::intptr_t>(file);
  return NewFile::created;
}

bool appendToLogPart(std::intptr_t handle, const char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const std::size_t left = count - done;
    const DWORD piece = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(fileOf(handle), bytes + done, piece, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);  // a file that takes nothing and says no more
      return false;
    }
    done += written;
  }
  return true;
}

// Asked for deletion as well as reading, shared in every way: only the sharing of a run that
// still holds the part refuses it.
PartOpening openFinishedLogPart(const std::string& path, std::intptr_t& handle) {
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ | DELETE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    switch (GetLastError()) {
      case ERROR_SHARING_VIOLATION: return PartOpening::inUse;
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND: return PartOpening::gone;
      default: return PartOpening::failed;
    }
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(file);
    return PartOpening::failed;
  }
  handle = reinterpret_cast<std::intptr_t>(file);
  return PartOpening::finished;
}

bool readWholeFile(std::intptr_t handle, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(fileOf(handle), buffer, sizeof buffer, &got, nullptr)) return false;
    if (got == 0) return true;
    bytes.append(buffer, got);
  }
}
