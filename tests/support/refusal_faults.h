// Test support: a system that refuses to rename or delete a file, as Windows refuses with "access
// denied" (5) alike for a file that another program holds open, a read-only file, a folder at the
// name and a folder that forbids the change. The next renames (MoveFileExA) and deletions
// (DeleteFileA) of files in one folder fail with a given system error and touch nothing, so that a
// test sees how the code judges the refusal. Windows only: the test program is linked with the
// import pointers of both calls wrapped (ld --wrap=__imp_MoveFileExA --wrap=__imp_DeleteFileA),
// which reaches the code under test in the same program; not for the shipped program.
#pragma once

#include <filesystem>
#include <memory>

// While it lives, the calls that it was made for fail.
class RefusalFault {
 public:
  virtual ~RefusalFault() = default;
  // How many calls it has failed so far.
  virtual int struck() const = 0;
};

// For refuseRemovals: every such call fails while the fault lives.
inline constexpr int everyCall = -1;

// While it lives, the next `calls` renames and deletions that concern a file of `folder` (the file
// deleted; a rename's source or its target) fail with the system error `error` and leave the files
// as they are; every one of them where `calls` is everyCall. One fault at a time. Null where this
// test program cannot make them fail (POSIX).
std::unique_ptr<RefusalFault> refuseRemovals(const std::filesystem::path& folder,
                                             unsigned long error, int calls);

// Where `observer` is set, it is called with the target and the flags of every rename
// (MoveFileExA) that goes on to the system, that is, that no fault refused; null: none. For the
// count of tests/support/flush_count. Windows only: nothing is called on POSIX.
using RenameObserver = void (*)(const char* target, unsigned long flags);
void observeRenames(RenameObserver observer);
