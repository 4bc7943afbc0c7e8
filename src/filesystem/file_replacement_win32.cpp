#include "filesystem/file_replacement.h"

#include <windows.h>

#include <random>
#include <string>

#include "filesystem/held_files_win32.h"

namespace {

HANDLE fileOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool moveToEnd(HANDLE file, std::uint64_t size) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

}  // namespace

// CREATE_NEW refuses every existing entry, a reparse point among them, and
// FILE_FLAG_OPEN_REPARSE_POINT keeps the system from following one. Others may read the file
// while it is written, but neither write nor delete it.
NewFile createNewFile(const std::string& path, std::intptr_t& handle) {
  DWORD error = ERROR_SUCCESS;
  const auto create = [&] {
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle = reinterpret_cast<std::intptr_t>(file);
      return HeldFileTry::done;
    }
    error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return HeldFileTry::failed;
    return outcomeOfOpeningFailure(error, path);
  };
  if (tryWhileHeld(create, [&] { return path; }) == HeldFileTry::done) return NewFile::created;
  // The last try's error, for lastSystemError, whatever the waiting called since.
  SetLastError(error);
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFile::nameTaken
                                                                     : NewFile::failed;
}

bool writeWholeFile(std::intptr_t handle, const std::string& bytes) {
  const HANDLE file = fileOf(handle);
  LARGE_INTEGER start;
  start.QuadPart = 0;
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD piece = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, piece, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);  // a file that takes nothing and says no more
      return false;
    }
    done += written;
  }
  return SetEndOfFile(file) != 0;
}

// The end of file set beyond the text takes the room on the volume at once (NTFS, FAT).
bool extendFileTo(std::intptr_t handle, std::uint64_t size) {
  return moveToEnd(fileOf(handle), size);
}

bool flushToDisk(std::intptr_t handle) { return FlushFileBuffers(fileOf(handle)) != 0; }

bool closeFile(std::intptr_t handle) { return CloseHandle(fileOf(handle)) != 0; }

namespace {

// True when another program has `path` open without sharing its deletion, which a rename of it,
// or over it, needs.
bool isHeldAgainstDeletion(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(file);
  return false;
}

// A rename, tried again while a holder of the source or of the target keeps it from happening: a
// scanner opens the temporary file as soon as it is closed, and the file in place whenever it
// likes. "Access denied" concerns the target where one is there (a read-only file or a folder
// there fails at once), else the source.
bool renameWaitingOutHolders(const std::string& source, const std::string& target, DWORD flags) {
  const auto rename = [&] {
    if (MoveFileExA(source.c_str(), target.c_str(), flags)) return HeldFileTry::done;
    const DWORD error = GetLastError();
    const bool targetThere = GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    return outcomeOfRemovalFailure(error, targetThere ? target : source);
  };
  const auto heldOne = [&] { return isHeldAgainstDeletion(source) ? source : target; };
  return tryWhileHeld(rename, heldOne) == HeldFileTry::done;
}

}  // namespace

// The C runtime's rename refuses an existing target on Windows; MoveFileExA replaces it, and
// with MOVEFILE_WRITE_THROUGH returns only when the rename is on the disk.
bool renameOver(const std::string& source, const std::string& target) {
  return renameWaitingOutHolders(source, target,
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// Without MOVEFILE_REPLACE_EXISTING an existing target refuses the rename.
bool renameAsNew(const std::string& source, const std::string& target) {
  return renameWaitingOutHolders(source, target, MOVEFILE_WRITE_THROUGH);
}

SystemError lastSystemError() {
  const DWORD error = GetLastError();
  SystemError described;
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack
      described.kind = SystemError::Kind::noSpace; break;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR: described.kind = SystemError::Kind::inputOutput; break;
    case ERROR_ACCESS_DENIED: described.kind = SystemError::Kind::accessDenied; break;
    case ERROR_WRITE_PROTECT: described.kind = SystemError::Kind::readOnly; break;
    default: described.kind = SystemError::Kind::other; break;
  }
  described.code = std::to_string(error);
  return described;
}

// A file open without sharing its deletion refuses it; a read-only one refuses it at once.
bool removeFile(const std::string& path) {
  const auto remove = [&] {
    if (DeleteFileA(path.c_str())) return HeldFileTry::done;
    return outcomeOfRemovalFailure(GetLastError(), path);
  };
  return tryWhileHeld(remove, [&] { return path; }) == HeldFileTry::done;
}

std::string processIdText() { return std::to_string(GetCurrentProcessId()); }

// The C++ library's source is the system's (rand_s) with mingw-w64.
bool randomBytes(unsigned char* bytes, std::size_t count) {
  try {
    std::random_device source;
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(source());
    return true;
  } catch (...) {
    return false;
  }
}
