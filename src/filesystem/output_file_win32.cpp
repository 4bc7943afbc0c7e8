// Opening and writing on Windows: the C runtime's text mode turns each line feed into CR LF itself.
#include "filesystem/output_file.h"

#include <stdlib.h>
#include <windows.h>

#include "filesystem/held_files_win32.h"

std::size_t OutputFile::writeBytes(std::FILE* stream, const std::string&, const void* data,
                                   std::size_t count) {
  return std::fwrite(data, 1, count, stream);
}

// Windows keeps no FIFO or device among the entries of a folder: the C runtime opens a plain
// file or a folder's name, which it refuses. It shares the file for reading and writing, so that
// only a holder that keeps writers out (one that opened the log sharing reading only) makes the
// opening wait (held_files.h); it keeps the system's error of a failed opening in _doserrno.
std::FILE* OutputFile::openStreamAt(const std::string& path, const std::string& mode,
                                    SystemError& error) {
  std::FILE* stream = nullptr;
  unsigned long systemError = 0;
  const auto open = [&] {
    _doserrno = 0;
    stream = std::fopen(path.c_str(), mode.c_str());
    systemError = _doserrno;
    return stream ? HeldFileTry::done : outcomeOfOpeningFailure(systemError, path);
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
  }
  return stream;
}
