// Opening and writing on Windows: the C runtime's text mode turns each line feed into CR LF itself.
#include "filesystem/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

#include "filesystem/held_files_win32.h"

// The C runtime keeps the system's error of a failed write in _doserrno.
std::size_t OutputFile::writeBytes(std::FILE* stream, const std::string&, const void* data,
                                   std::size_t count, SystemError& error) {
  _doserrno = 0;
  const std::size_t written = std::fwrite(data, 1, count, stream);
  if (written < count) {
    error = describeSystemError(_doserrno != 0 ? static_cast<long>(_doserrno)
                                               : static_cast<long>(ERROR_WRITE_FAULT));
  }
  return written;
}

namespace {

// What the C library's `mode` asks of the system: access, what to do with an existing file or a
// missing one, and the C runtime's flags for the handle.
struct OpeningOf {
  DWORD access;
  DWORD disposition;
  int flags;
};

bool modeOf(const std::string& mode, OpeningOf& opening) {
  const bool readAndWrite = mode.find('+') != std::string::npos;
  const int text = mode.find('b') != std::string::npos ? _O_BINARY : _O_TEXT;
  switch (mode.empty() ? '\0' : mode[0]) {
    case 'r':
      opening = {GENERIC_READ | (readAndWrite ? GENERIC_WRITE : 0u), OPEN_EXISTING,
                 text | (readAndWrite ? _O_RDWR : _O_RDONLY)};
      return true;
    case 'w':
      opening = {GENERIC_WRITE | (readAndWrite ? GENERIC_READ : 0u), CREATE_ALWAYS,
                 text | (readAndWrite ? _O_RDWR : _O_WRONLY)};
      return true;
    // Append access alone: every write goes to the end of the file, however many write to it.
    case 'a':
      opening = {FILE_APPEND_DATA | (readAndWrite ? GENERIC_READ : 0u), OPEN_ALWAYS,
                 text | _O_APPEND | (readAndWrite ? _O_RDWR : _O_WRONLY)};
      return true;
    default: return false;
  }
}

}  // namespace

// Windows keeps no FIFO or device among the entries of a folder. The file is opened as the C
// runtime opens it, shared for reading and writing, so that only a holder that keeps writers out
// (one that opened the log sharing reading only) makes the opening wait (held_files.h); but a
// reparse point at the name (a symbolic link, a junction) is opened as itself and refused, never
// followed, as is a folder: whoever can write into the folder cannot send the lines elsewhere.
// The C runtime then takes the handle, in text mode for a mode without 'b'.
std::FILE* OutputFile::openStreamAt(const std::string& path, const std::string& mode,
                                    SystemError& error) {
  OpeningOf opening{};
  if (!modeOf(mode, opening)) {
    error = describeSystemError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD systemError = ERROR_SUCCESS;
  const auto open = [&] {
    file = CreateFileA(path.c_str(), opening.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       opening.disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
    if (file != INVALID_HANDLE_VALUE) return HeldFileTry::done;
    systemError = GetLastError();
    return outcomeOfOpeningFailure(systemError, path);
  };
  const HeldFileTry outcome = tryWhileHeld(open, [&] { return path; });
  if (outcome != HeldFileTry::done) {
    // A file whose deletion waits for its holder says "access denied": told as held all the same.
    error = describeSystemError(outcome == HeldFileTry::held ? ERROR_SHARING_VIOLATION
                                                             : static_cast<long>(systemError));
    // A folder at the name refuses an opening as a file with "access denied": the folder is the
    // cause, not a permission.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (error.kind == SystemError::Kind::accessDenied && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      error = describeNoPlainFile(attributes);
    }
    return nullptr;
  }
  // A handle that tells nothing of itself (a device that wine lends a drive) is taken as it is.
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(file, &information) &&
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(file);
    error = describeNoPlainFile(information.dwFileAttributes);
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), opening.flags);
  if (descriptor == -1) {
    CloseHandle(file);
    error = describeSystemError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, mode.c_str());
  if (stream == nullptr) {
    _close(descriptor);
    error = describeSystemError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return stream;
}
