// Opening and writing on Windows: the C runtime's text mode turns each line feed into CR LF itself.
#include "filesystem/output_file.h"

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
  }
  return stream;
}
