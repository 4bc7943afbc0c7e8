#include "filesystem/file_reading.h"

#include <windows.h>

#include <algorithm>

#include "filesystem/held_files_win32.h"

namespace {

FileReading outcome(FileReading::Outcome outcome, DWORD error = ERROR_SUCCESS) {
  FileReading reading;
  reading.outcome = outcome;
  if (error != ERROR_SUCCESS) reading.error = describeSystemError(static_cast<long>(error));
  return reading;
}

}  // namespace

// Shared as the C runtime shares a file that it opens for reading, so that only a holder that
// keeps readers out makes this wait. A folder does not open without backup semantics; a device at
// the name (a reserved name such as NUL, a pipe) opens, and the handle's type tells it apart.
FileReading readListedFile(const std::string& path, bool knownPlainFile, ByteMemory memory) {
  if (!knownPlainFile) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
      return outcome(FileReading::Outcome::notAFile);
    }
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  const auto open = [&] {
    file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file != INVALID_HANDLE_VALUE) return HeldFileTry::done;
    error = GetLastError();
    return outcomeOfOpeningFailure(error, path);
  };
  switch (tryWhileHeld(open, [&] { return path; })) {
    case HeldFileTry::done: break;
    // A file whose deletion waits for its holder says "access denied": told as held all the same.
    case HeldFileTry::held: return outcome(FileReading::Outcome::held, ERROR_SHARING_VIOLATION);
    case HeldFileTry::failed:
      return outcome(error == ERROR_FILE_NOT_FOUND ? FileReading::Outcome::gone
                                                   : FileReading::Outcome::failed,
                     error);
  }

  FileReading reading;
  LARGE_INTEGER size;
  SetLastError(ERROR_SUCCESS);
  const DWORD type = GetFileType(file);
  if (type != FILE_TYPE_DISK) {
    // An unknown type is told by the error that came with it, if any.
    error = type == FILE_TYPE_UNKNOWN ? GetLastError() : ERROR_SUCCESS;
    reading = error == ERROR_SUCCESS ? outcome(FileReading::Outcome::notAFile)
                                     : outcome(FileReading::Outcome::failed, error);
  } else if (!GetFileSizeEx(file, &size)) {
    reading = outcome(FileReading::Outcome::failed, GetLastError());
  } else {
    const auto readSome = [&](char* into, std::size_t room, std::size_t& count) {
      DWORD got = 0;
      if (!ReadFile(file, into, static_cast<DWORD>(std::min(room, longestRead)), &got, nullptr)) {
        error = GetLastError();
        return false;
      }
      count = got;
      return true;
    };
    reading = readOpenedFile(readSome, static_cast<std::uint64_t>(size.QuadPart), memory);
    if (reading.outcome == FileReading::Outcome::failed) {
      reading.error = describeSystemError(static_cast<long>(error));
    }
  }
  CloseHandle(file);
  return reading;
}
