// Files put in place whole: written under a temporary name of this process's own beside the
// final name, pushed through to the disk, then renamed over the final name in one step, so that
// a reader (another run included) finds either the old file or a whole new one, two processes
// never write into one file, and a medium pulled out afterwards keeps what the rename showed.
// The C2V file and the simulated key's key file are both written so.
#pragma once

#include <cstdio>
#include <string>

// The temporary name for `path`, in the same directory: "<path>.<process id>.tmp". It ends in
// ".tmp", so that nothing that lists the directory for files of the final name's extension takes
// it for one of them, on Windows through its short name either.
std::string temporaryNameFor(const std::string& path);

// One replacement of the file at a target path. The temporary file is made first, so that a
// caller can make sure of the place before it does what the file is to record; it is removed
// when the object ends, unless it was put in place or kept.
class FileReplacement {
 public:
  // Creates the temporary file for `targetPath` (temporaryNameFor), empty, and keeps it open.
  explicit FileReplacement(const std::string& targetPath);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // False when the temporary file could not be created (no such folder, a plain file in the
  // folder's place, no permission, a name too long for the system).
  bool created() const { return created_; }

  // Writes all of `bytes`, pushes them through to the disk and closes the temporary file. False
  // when anything falls short: a short write (a full disk), a failed flush or close, or a
  // temporary file that was never created or is already closed.
  bool write(const std::string& bytes);

  // Renames the written temporary file over the target, replacing a file that is there. False
  // when write did not succeed, or when the system refused the rename (a folder in the target's
  // place; on Windows a read-only file or one held open); the temporary file then stays as it is.
  bool putInPlace();

  // Leaves the temporary file where it is when the object ends: after a failed rename it is whole
  // and may be the only record of what it holds.
  void keep() { kept_ = true; }

  const std::string& targetPath() const { return targetPath_; }
  const std::string& temporaryPath() const { return temporaryPath_; }

 private:
  void close();

  std::string targetPath_;
  std::string temporaryPath_;
  std::FILE* file_ = nullptr;
  bool created_ = false;
  bool written_ = false;
  bool placed_ = false;
  bool kept_ = false;
};

// The platform's part.

// Renames `source` over `target` in one step, replacing a file that exists at `target`, and
// makes the rename itself last on the disk (POSIX rename and a flush of the folder; MoveFileExA
// with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH). False when the system refused, as
// for a folder at `target`; `source` then stays.
bool renameOver(const std::string& source, const std::string& target);

// Pushes what the system holds of `file` (already flushed out of the stream) through to the
// disk (fsync; _commit). False when the system refused.
bool flushToDisk(std::FILE* file);

// The id of the running process as decimal text; no other running process has it.
std::string processIdText();
