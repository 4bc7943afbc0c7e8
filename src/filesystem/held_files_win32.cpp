#include "filesystem/held_files_win32.h"

#include <windows.h>

namespace {

bool isHoldersError(unsigned long error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// True when the attributes of `path` cannot be read because access to it is denied: a file
// whose deletion is pending (NTFS refuses every opening of it, a look at its attributes too).
bool attributesDenied(DWORD attributes) {
  return attributes == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_ACCESS_DENIED;
}

// The outcome, with `error` put back as the thread's last error, which the look at the
// attributes replaced: a caller reads it after the operation failed.
HeldFileTry keepingError(unsigned long error, HeldFileTry outcome) {
  SetLastError(error);
  return outcome;
}

}  // namespace

HeldFileTry outcomeOfOpeningFailure(unsigned long error, const std::string& path) {
  if (isHoldersError(error)) return HeldFileTry::held;
  if (error != ERROR_ACCESS_DENIED) return HeldFileTry::failed;
  return keepingError(error, attributesDenied(GetFileAttributesA(path.c_str()))
                                 ? HeldFileTry::held
                                 : HeldFileTry::failed);
}

// An opening for deletion, shared in every way, meets only the sharing of another program's
// handle: that of a program that did not share deletion. Backup semantics let it open a folder,
// which then counts as not held.
bool isHeldAgainstRemoval(const std::string& path) {
  const DWORD error = GetLastError();
  bool held = false;
  const HANDLE file = CreateFileA(
      path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
  } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
    held = true;
  } else if (GetLastError() == ERROR_ACCESS_DENIED) {
    held = attributesDenied(GetFileAttributesA(path.c_str()));
  }
  SetLastError(error);
  return held;
}

HeldFileTry outcomeOfRemovalFailure(unsigned long error, bool heldFileConcerned) {
  if (isHoldersError(error)) return HeldFileTry::held;
  return error == ERROR_ACCESS_DENIED && heldFileConcerned ? HeldFileTry::held
                                                           : HeldFileTry::failed;
}
