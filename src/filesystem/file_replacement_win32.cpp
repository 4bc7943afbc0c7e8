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

// A rename, tried again while a holder of the source or of the target keeps it from happening: a
// scanner opens the temporary file as soon as it is closed, and the file in place whenever it
// likes. Whether a refusal is a holder's is asked of both files, since "access denied" names
// neither: where neither is held, it is the files' or the folder's own, and no wait mends it.
// Past the bound the thread's last error is a sharing violation, so that the failure is told as
// a held file's, and the answer says whether the source was the one held.
Renamed renameWaitingOutHolders(const std::string& source, const std::string& target,
                                DWORD flags) {
  bool sourceHeld = false;
  const auto rename = [&] {
    if (MoveFileExA(source.c_str(), target.c_str(), flags)) return HeldFileTry::done;
    const DWORD error = GetLastError();
    sourceHeld = isHeldAgainstRemoval(source);
    return outcomeOfRemovalFailure(error, sourceHeld || isHeldAgainstRemoval(target));
  };
  switch (tryWhileHeld(rename, [&] { return sourceHeld ? source : target; })) {
    case HeldFileTry::done: return Renamed::done;
    case HeldFileTry::held:
      SetLastError(ERROR_SHARING_VIOLATION);
      return sourceHeld ? Renamed::sourceHeld : Renamed::refused;
    case HeldFileTry::failed: break;
  }
  return Renamed::refused;
}

}  // namespace

// The C runtime's rename refuses an existing target on Windows; MoveFileExA replaces it, and
// with MOVEFILE_WRITE_THROUGH returns only when the rename is on the disk.
Renamed renameOver(const std::string& source, const std::string& target) {
  return renameWaitingOutHolders(source, target,
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// Without MOVEFILE_REPLACE_EXISTING an existing target refuses the rename.
Renamed renameAsNew(const std::string& source, const std::string& target) {
  return renameWaitingOutHolders(source, target, MOVEFILE_WRITE_THROUGH);
}

// A file open without sharing its deletion refuses it; a read-only one, or one that the user may
// not delete, refuses it at once.
bool removeFile(const std::string& path) {
  const auto remove = [&] {
    if (DeleteFileA(path.c_str())) return HeldFileTry::done;
    return outcomeOfRemovalFailure(GetLastError(), isHeldAgainstRemoval(path));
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
