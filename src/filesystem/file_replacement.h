// Files put in place whole: written under a temporary name beside the final name, pushed through
// to the disk, then renamed over the final name in one step, so that a reader (another run
// included) finds either the old file or a whole new one, two processes never write into one
// file, and a medium pulled out afterwards keeps what the rename showed. The C2V file and the
// simulated key's key file are both written so.
//
// A temporary file is always a new file: its creation refuses a name that exists and follows no
// symbolic link, so that nobody who can write into the folder can make a run write into a file of
// their choosing, and a file left by an earlier run is never truncated or written into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "filesystem/system_error.h"

// How a temporary name beside the final one is made.
enum class TemporaryName {
  // "<path>.<16 hexadecimal digits of random bytes>.tmp", another one after a collision: nobody
  // can plant an entry at the name beforehand.
  random,
  // "<path>.<process id>.tmp", one try only (the simulated key's key file).
  processOwn,
};

// What a rename came to. When it did not happen, `source` stays, and the thread's last error
// says why (a sharing violation where another program held a file past the wait).
enum class Renamed {
  done,
  refused,     // by the system, or by another program that holds `target`
  sourceHeld,  // another program holds `source` (Windows): no other target helps
};

// Sixteen hexadecimal digits that nobody can guess, for the name of a file created as new: random
// bytes from the system, or where it gives none, what still differs from try to try (`tryNumber`,
// from 0 for the first try of a name).
std::string uniqueNamePart(unsigned tryNumber);

// The temporary name for `path` with `uniquePart`: "<path>.<uniquePart>.tmp". It ends in ".tmp",
// so that nothing that lists the directory for files of the final name's extension takes it for
// one of them, on Windows through its short name either.
std::string temporaryNameFor(const std::string& path, const std::string& uniquePart);

// True for a name (no folder) that temporaryNameFor gives for a file named "*.C2V" (any case of
// the extension), with any unique part: the leftovers of C2V files that runs cut short left.
bool isTemporaryC2vName(const std::string& name);

// One replacement of the file at a target path. The temporary file is made first, so that a
// caller can make sure of the place before it does what the file is to record; it is removed
// when the object ends, unless it was put in place or kept.
class FileReplacement {
 public:
  // What a write left in the temporary file.
  enum class Written {
    whole,      // the whole text, on the disk
    notOnDisk,  // the whole text, but the system refused to push it through to the disk
    notWhole,   // a part, or nothing (a full disk, an error of the medium)
  };

  // Creates the temporary file for `targetPath`, empty, and keeps it open.
  explicit FileReplacement(const std::string& targetPath,
                           TemporaryName naming = TemporaryName::random);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // False when the temporary file could not be created (no such folder, a plain file in the
  // folder's place, no permission, a name too long for the system, an existing entry at a
  // process-own name).
  bool created() const { return created_; }

  // True while the temporary file is open for writing.
  bool isOpen() const { return handle_ != noHandle; }

  // Makes the temporary file `size` bytes long, so that the room is taken on the disk now and a
  // later write of up to `size` bytes needs none. False when the room cannot be had.
  bool reserve(std::uint64_t size);

  // Writes `bytes` as the whole content of the temporary file, from its start and cutting off
  // whatever lay beyond (a reserved room, an earlier text), and pushes it through to the disk.
  // May be called again with another text while the file is open.
  Written write(const std::string& bytes);

  // Closes the temporary file. False when the system reported an error at closing, which may
  // mean that the text did not reach the disk; also false when it was not open.
  bool close();

  // Renames the temporary file over the target, replacing a file that is there, and makes the
  // rename last on the disk. Closes the file first. False when no whole text was written, when
  // closing failed, or when the system refused the rename (a folder in the target's place; on
  // Windows a read-only file or one held open); the temporary file then stays as it is.
  bool putInPlace();

  // Renames the temporary file to `path` only where no entry of that name exists. Closes the file
  // first, but a failed closing does not stop it. False when no whole text was written or the
  // system refused.
  bool putInPlaceAs(const std::string& path);

  // True when the last rename failed because another program held the temporary file itself
  // (Windows) past the wait: no other target name can be had for it then.
  bool sourceHeld() const { return sourceHeld_; }

  // Leaves the temporary file where it is when the object ends: it may be the only record of
  // what it holds.
  void keep() { kept_ = true; }

  // Why the last step that failed failed; kind none while none has.
  const SystemError& lastError() const { return lastError_; }

  const std::string& targetPath() const { return targetPath_; }
  const std::string& temporaryPath() const { return temporaryPath_; }
  // Where the text went: the target or the name given to putInPlaceAs; empty until then.
  const std::string& placedPath() const { return placedPath_; }

 private:
  static constexpr std::intptr_t noHandle = -1;

  // Notes the outcome of a rename to `path`: true when it happened.
  bool renamed(Renamed outcome, const std::string& path);

  std::string targetPath_;
  std::string temporaryPath_;
  std::string placedPath_;
  std::intptr_t handle_ = noHandle;
  SystemError lastError_;
  bool created_ = false;
  bool textWhole_ = false;
  bool closedCleanly_ = true;
  bool kept_ = false;
  bool sourceHeld_ = false;
};

// The platform's part. A handle is the platform's own: a descriptor, a HANDLE.

enum class NewFile { created, nameTaken, failed };

// Creates the file at `path` for writing, as a new file only: an entry of that name (a file, a
// folder, a symbolic link, dangling or not) gives nameTaken, and no link is followed
// (O_CREAT | O_EXCL | O_NOFOLLOW; CREATE_NEW and no reparse point).
NewFile createNewFile(const std::string& path, std::intptr_t& handle);

// Writes all of `bytes` from the file's start and ends the file after them. False when anything
// fell short.
bool writeWholeFile(std::intptr_t handle, const std::string& bytes);

// Makes the file `size` bytes long with its room taken on the disk (posix_fallocate; the end of
// file set there). False when the system refused (no room, a file-size limit).
bool extendFileTo(std::intptr_t handle, std::uint64_t size);

// Pushes what the system holds of the file through to the disk (fsync; FlushFileBuffers).
bool flushToDisk(std::intptr_t handle);

// False when the system reported an error; the handle is gone in any case.
bool closeFile(std::intptr_t handle);

// Renames `source` over `target` in one step, replacing a file that exists at `target`, and
// makes the rename itself last on the disk (POSIX rename and a flush of the folder; MoveFileExA
// with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH). Refused by the system as for a
// folder at `target`.
Renamed renameOver(const std::string& source, const std::string& target);

// Renames `source` to `target` only where nothing exists at `target`, and makes it last on the
// disk.
Renamed renameAsNew(const std::string& source, const std::string& target);

// Removes the file at `path` (a link itself, never what it points to).
bool removeFile(const std::string& path);

// The id of the running process as decimal text; no other running process has it.
std::string processIdText();

// `count` random bytes from the system's source; false when it gave none.
bool randomBytes(unsigned char* bytes, std::size_t count);
