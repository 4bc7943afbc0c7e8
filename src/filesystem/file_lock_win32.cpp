#include "filesystem/file_lock.h"

#include <windows.h>

#include "filesystem/held_files_win32.h"

// Opened for reading only, which LockFileEx accepts: a lock file that a copy from read-only media
// left with the read-only attribute still serves. Shared for reading and writing, so that the
// lock, not the opening, decides who waits; not for deleting, so that nobody can remove the file
// while a run holds it and let the next run lock a new one. A reparse point (a symbolic link, a
// junction) is opened as itself, never followed, and refused, as is a folder. A program that
// holds the file keeping readers out (a scanner, a backup) is waited for (held_files.h).
ExclusiveFileLock::State ExclusiveFileLock::openLockFile(const std::string& lockPath) {
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD opening = ERROR_SUCCESS;
  const HeldFileTry outcome = tryWhileHeld(
      [&] {
        file = CreateFileA(lockPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) return HeldFileTry::done;
        opening = GetLastError();
        return outcomeOfOpeningFailure(opening, lockPath);
      },
      [&] { return lockPath; });
  if (file == INVALID_HANDLE_VALUE) {
    if (outcome == HeldFileTry::held) {
      // A file whose deletion waits for its holder says "access denied": told as held all the same.
      error_ = describeSystemError(ERROR_SHARING_VIOLATION);
      return State::fileHeld;
    }
    error_ = describeSystemError(static_cast<long>(opening));
    // A folder at the name refuses an opening as a file with "access denied": the folder is the
    // cause, not a permission.
    const DWORD attributes = GetFileAttributesA(lockPath.c_str());
    if (opening == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
      error_ = describeNoPlainFile(attributes);
    }
    return State::unavailable;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) {
    error_ = lastSystemError();
    CloseHandle(file);
    return State::unavailable;
  }
  if (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
    error_ = describeNoPlainFile(information.dwFileAttributes);
    CloseHandle(file);
    return State::unavailable;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return State::held;
}

// LockFileEx locks belong to the handle: a second handle, in this process too, is a second
// holder, and the system releases the lock when the handle closes with its process. Every
// holder locks the same first byte; the file need not be that long.
ExclusiveFileLock::Attempt ExclusiveFileLock::lockOnce(bool wait) {
  OVERLAPPED start{};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(reinterpret_cast<HANDLE>(handle_), flags, 0, 1, 0, &start)) {
    error_ = SystemError();
    return Attempt::taken;
  }
  const long error = static_cast<long>(GetLastError());
  error_ = describeSystemError(error);
  return attemptAfterLockError(error);
}

ExclusiveFileLock::State ExclusiveFileLock::stateAfterLockError(long error) {
  switch (static_cast<DWORD>(error)) {
    case ERROR_LOCK_VIOLATION: return State::busy;
    // A file system or a share that takes no byte-range locks.
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return State::unsupported;
    default: return State::unavailable;
  }
}

void ExclusiveFileLock::closeLockFile() {
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  if (state_ == State::held) {
    OVERLAPPED start{};
    UnlockFileEx(file, 0, 1, 0, &start);
  }
  CloseHandle(file);
}
