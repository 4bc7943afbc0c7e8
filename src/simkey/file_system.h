// The few file operations of the simulated key that differ between the platforms. Paths are
// 8-bit texts in the platform's ANSI code page; under wine a Unix path works as well (wine
// reaches it through drive Z:).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// True when something, a file or a folder, exists at `path`.
bool pathExists(const std::string& path);

// Pushes what was written to `file` through to the disk, so that a rename after it cannot leave
// an empty or partial file behind a power loss. False when the system refused.
bool flushToDisk(std::FILE* file);

// Renames `source` to `target` in one step, replacing a `target` that exists. Both lie in one
// folder; a reader sees either the old file or the new one, never a part of one.
bool replaceFile(const std::string& source, const std::string& target);

// The id of the running process, which no other running process has.
unsigned long currentProcessId();

// An exclusive lock on the file at `lockPath`, held from construction to the end of the
// object's life, against every other holder, in this process or another (flock on POSIX,
// LockFileEx on Windows). The file is created when missing and stays afterwards: removing it
// would let a waiting holder and a newcomer lock two different files.
class ExclusiveFileLock {
 public:
  // Waits until the lock is free, unless `waitUntilFree` is false; then it is held only when
  // nobody held it at once.
  explicit ExclusiveFileLock(const std::string& lockPath, bool waitUntilFree = true);
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  // False when the lock file could not be opened or created, or the lock was not taken.
  bool held() const { return held_; }

 private:
  std::intptr_t handle_ = -1;  // the platform's handle of the open lock file
  bool held_ = false;
};
