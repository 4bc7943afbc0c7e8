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

HeldFileTry outcomeOfRemovalFailure(unsigned long error, const std::string& path) {
  if (isHoldersError(error)) return HeldFileTry::held;
  if (error != ERROR_ACCESS_DENIED) return HeldFileTry::failed;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return keepingError(error, attributesDenied(attributes) ? HeldFileTry::held
                                                            : HeldFileTry::failed);
  }
  return keepingError(error, attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)
                                 ? HeldFileTry::failed
                                 : HeldFileTry::held);
}

// Shared as the C runtime shares a file that it opens for reading, so that only a holder that
// keeps readers out makes this wait.
bool waitUntilReadable(const std::string& path) {
  const auto open = [&] {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return outcomeOfOpeningFailure(GetLastError(), path);
    CloseHandle(file);
    return HeldFileTry::done;
  };
  return tryWhileHeld(open, [&] { return path; }) == HeldFileTry::done;
}
