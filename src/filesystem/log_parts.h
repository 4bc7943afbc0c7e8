// Parts of a log that several runs write at once. One run at a time writes the log itself, line by
// line (it holds the log's lock); a run that starts while another does writes its lines into a
// part of its own, a new file in a folder beside the log, held open by its run to its end. Once
// its run has let it go, a part goes into the log whole, in one write, and is removed: so each
// run's lines stand together under its own header, and the lines of a run that was killed wait
// in its part for the next run that writes the log.
//
// A part is "<yyyymmdd-HHMMSS>-<16 hexadecimal digits>.log", named when its run starts, so that
// parts go into the log in the order their runs started. It holds the bytes that the log would
// have taken (each line's end as CR LF), so that it is appended as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "filesystem/file_replacement.h"
#include "filesystem/system_error.h"

// One run's own part, open for as long as the object lives. While it is open no other run takes
// it for a part whose run has ended.
class LogPart {
 public:
  // Makes a new part in `folder` (ending in its separator), empty.
  explicit LogPart(const std::string& folder);
  // Lets the part go: from now on the run that writes the log may append it.
  ~LogPart();
  LogPart(const LogPart&) = delete;
  LogPart& operator=(const LogPart&) = delete;

  // False when no part could be made (no such folder, no permission, a file system that takes no
  // locks); lastError says why.
  bool created() const { return handle_ != noHandle; }

  // Appends `bytes` as they are. False when not all of them went in; lastError says why.
  bool append(const std::string& bytes);

  const SystemError& lastError() const { return lastError_; }
  const std::string& path() const { return path_; }

 private:
  static constexpr std::intptr_t noHandle = -1;
  std::string path_;
  std::intptr_t handle_ = noHandle;
  SystemError lastError_;
};

// Appends to the log at `logPath` every part in `folder` (ending in its separator) whose run has
// let it go, oldest first, each in one write, and removes each one that went in whole. A part that
// its run still writes is left, as is everything from the first part that the log does not take
// whole on (the log is full, or held). The caller holds the log's lock, so that no other run
// appends at the same time. Returns the number of parts that went in.
std::size_t appendFinishedParts(const std::string& folder, const std::string& logPath);

// True when `folder` holds a part whose run has let it go, which a run that holds the log's lock
// would append.
bool holdsFinishedParts(const std::string& folder);

// The platform's part: a handle is a descriptor or a HANDLE.

// How an existing part came to be opened for appending it to the log.
enum class PartOpening {
  finished,  // its run has let it go: `handle` reads it
  inUse,     // its run still writes it
  gone,      // nothing at the name any more
  failed,    // anything else (no permission, not a plain file, a link): it is left
};

// Creates the part `path` as a new file, never through a link, open for appending, marked as its
// run's own until the handle is closed (POSIX: an flock taken before the part has its name, so
// that no other run can take a part in the making for a finished one; Windows: no sharing of
// writing or deletion). nameTaken where an entry of that name exists; on failure the thread's last
// error says why.
NewFile createLogPart(const std::string& path, std::intptr_t& handle);

// Appends `count` bytes. False when not all of them went in.
bool appendToLogPart(std::intptr_t handle, const char* bytes, std::size_t count);

// Opens the part `path` for reading, where its run has let it go.
PartOpening openFinishedLogPart(const std::string& path, std::intptr_t& handle);

// Reads the whole of the file open as `handle`. False when it cannot.
bool readWholeFile(std::intptr_t handle, std::string& bytes);
