// Test support: a system that refuses to rename, delete or open a file, as Windows refuses with
// "access denied" (5) alike for a file that another program holds open, a read-only file, a folder
// at the name, a folder that forbids the change and a file whose deletion waits for its last
// holder. The next renames (MoveFileExA) and deletions (DeleteFileA) of files in one folder fail
// with a given system error and touch nothing, so that a test sees how the code judges the
// refusal; or the files of a folder refuse their removal as a user's rights do, or one file
// refuses everything as a file whose deletion is pending does. Windows only: the test program is
// linked with the import pointers of these calls, of CreateFileA and of GetFileAttributesA
// wrapped, and the C runtime's fopen (ld --wrap=__imp_MoveFileExA --wrap=__imp_DeleteFileA ...),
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
// as they are; every one of them where `calls` is everyCall. One such fault at a time. Null where
// this test program cannot make them fail (POSIX).
std::unique_ptr<RefusalFault> refuseRemovals(const std::filesystem::path& folder,
                                             unsigned long error, int calls);

// Where `observer` is set, it is called with the target and the flags of every rename
// (MoveFileExA) that goes on to the system, that is, that no fault refused; null: none. For the
// count of tests/support/flush_count. Windows only: nothing is called on POSIX.
using RenameObserver = void (*)(const char* target, unsigned long flags);
void observeRenames(RenameObserver observer);

// While it lives, the files of `folder` are files that the user may not remove, as in a folder
// whose rights forbid removing its entries: a rename (MoveFileExA) or a deletion (DeleteFileA) that
// concerns one of them, and an opening of one that asks for the right to delete it (CreateFileA
// with DELETE, as the look at whether a holder keeps a removal out asks), fail with "access
// denied" and touch nothing; every other opening and the look at their attributes go ahead. One
// such fault at a time, beside one of refuseRemovals or pendDeletion. Null where this test program
// cannot make them fail (POSIX).
std::unique_ptr<RefusalFault> forbidRemovals(const std::filesystem::path& folder);

// While it lives, the file at `path` is one whose deletion waits for its last holder to close it,
// which Windows keeps from everyone else: every opening of it (CreateFileA, the C runtime's fopen),
// the look at its attributes (GetFileAttributesA), its rename and its deletion fail with "access
// denied" and touch nothing. One such fault at a time, beside the others. Null where this test
// program cannot make them fail (POSIX).
std::unique_ptr<RefusalFault> pendDeletion(const std::filesystem::path& path);
