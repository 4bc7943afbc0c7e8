// OutputFile: a file whose full path is resolved once and that is opened and closed around
// every write, so that it is never held open between two writes (the log can be read, moved or
// appended to by others while the program runs).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "filesystem/system_error.h"

// The full path of the file `name`: a rooted `name` (isRootedPath) in its normalised absolute form
// (as it is when that cannot be had), any other `name` placed in `folder` (made absolute), or
// under the current directory when `folder` is null. `folder` ends in its separator; whatever
// follows its last separator is passed over, so a file's path places `name` beside that file.
std::string outputFilePath(const char* folder, const std::string& name);

// The bytes that a file opened for appending in text mode (the log, "a") stores for `text`: each
// line feed as CR LF, every other byte as it is. A platform whose file library has no text mode
// stores these itself, and a run's part of the log holds them, so that it goes into the log as it
// stands.
std::string toLogBytes(const std::string& text);

class OutputFile {
 public:
  // Resolves the full path as outputFilePath does. The file stays closed, with mode "rb".
  OutputFile(const char* folder, const std::string& name);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Closes a stream that is still open, stores `mode` unless it is null, and opens the file
  // with the stored mode. True when the file is open afterwards.
  bool open(const char* mode);

  // Opens the file with the stored mode when it is closed, writes the bytes in one block write,
  // closes it again. Returns the number of bytes written; 0 when the file could not be opened.
  // The stream is unbuffered, so the count is what the file took (a full disk gives less).
  // In text mode ("a") each line feed of the data reaches the file as CR LF.
  std::size_t write(const void* data, std::size_t count);

  // The resolved full path.
  const std::string& path() const { return path_; }

  // Why the last opening failed: kind held where another program kept the file past the wait
  // (held_files.h); kind none after an opening that succeeded.
  const SystemError& openError() const { return openError_; }

  // Why the last write did not store all its bytes: the opening's error where the file could not
  // be opened, else the write's; kind none after a write that stored them all.
  const SystemError& writeError() const { return writeError_; }

 private:
  // Opens `path_` with `mode_`, unbuffered; `stream_` stays null when that fails.
  void openStream();
  void close();

  // The platform's opening of `path` with the C library's `mode`; null when it cannot be opened,
  // with `error` saying why. Only a plain file is opened (on POSIX a FIFO or a device at the name
  // is refused, without waiting for the other end of a FIFO). A file that another program holds
  // against this opening for a moment (Windows; a lease on POSIX) is waited for (held_files.h).
  static std::FILE* openStreamAt(const std::string& path, const std::string& mode,
                                 SystemError& error);

  // One block write of `count` bytes to `stream`, opened with `mode`, as the platform's file
  // library stores them: in text mode (a mode without 'b') each line feed becomes CR LF, done
  // by hand where the library has no text mode and stored there in one system write, so that
  // two processes appending at once cannot interleave their texts. Returns the number of data
  // bytes written; where that falls short, `error` says why.
  static std::size_t writeBytes(std::FILE* stream, const std::string& mode, const void* data,
                                std::size_t count, SystemError& error);

  std::string path_;
  std::FILE* stream_ = nullptr;
  std::string mode_;
  SystemError openError_;
  SystemError writeError_;
};
