// Test support: file-system entries that only a test makes on purpose, to meet the program with
// a fault. Each maker answers false (or empty) where this platform cannot make the entry, and the
// test that needs it is skipped; none of them tries to emulate what the platform lacks.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

// A symbolic link at `link` to `target`, which need not exist.
bool makeSymbolicLink(const std::string& target, const std::filesystem::path& link);

// A FIFO (a named pipe in the file system) at `path`, which nobody writes.
bool makeFifo(const std::filesystem::path& path);

// A device on which every write fails for lack of space (Linux's /dev/full); empty where there is
// none.
std::string fullDevicePath();

// Keeps an existing file open so that no other process can open it, for as long as it lives.
class ExclusiveHold {
 public:
  virtual ~ExclusiveHold() = default;
};

// Null where the platform lets every process open a file that another holds (POSIX, where
// locks are advisory and root reads whatever the permission bits say).
std::unique_ptr<ExclusiveHold> holdExclusively(const std::filesystem::path& file);

// Keeps an existing file open so that other processes can read it but not rename another file
// over it. Null where an open file is no obstacle to that (POSIX).
std::unique_ptr<ExclusiveHold> holdAgainstReplacement(const std::filesystem::path& file);

// Holds an exclusive lock on `file` (created when missing) in the way every run of the program
// locks its folder's lock file: flock on POSIX, LockFileEx on the first byte on Windows. Null
// when the lock cannot be had.
std::unique_ptr<ExclusiveHold> lockAsARunDoes(const std::filesystem::path& file);
