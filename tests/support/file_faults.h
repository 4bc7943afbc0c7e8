// Test support: file-system entries that only a test makes on purpose, to meet the program with
// a fault. Each maker answers false (or empty) where this platform cannot make the entry, and the
// test that needs it is skipped; none of them tries to emulate what the platform lacks.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A symbolic link at `link` to `target`, which need not exist.
bool makeSymbolicLink(const std::string& target, const std::filesystem::path& link);

// A file `name` in `folder` holding `bytes`, where `name` is the file system's own spelling and
// may hold what this platform's calls cannot spell: under wine a name made on the Unix side, such
// as one with a backslash, which Windows takes for a separator (and std::filesystem could not
// remove: "V2C\..\x.v2c" is another file). The file goes when the object goes. Null where the
// name cannot be made; POSIX takes every name.
class NativelyNamedFile {
 public:
  virtual ~NativelyNamedFile() = default;
};
std::unique_ptr<NativelyNamedFile> makeFileNamedNatively(const std::filesystem::path& folder,
                                                         const std::string& name,
                                                         const std::string& bytes);

// A FIFO (a named pipe in the file system) at `path`, which nobody writes.
bool makeFifo(const std::filesystem::path& path);

// Lets a process go that waits in an opening of the FIFO at `path` for a writer: opens it for
// writing without waiting and closes it again, so that the reader reads the end at once. False
// when nobody waits to read it (or there is no FIFO).
bool letFifoReaderGo(const std::filesystem::path& path);

// A device on which every write fails for lack of space (Linux's /dev/full); empty where there is
// none.
std::string fullDevicePath();

// A file whose every write fails for lack of space, for as long as the object lives.
class FullFile {
 public:
  virtual ~FullFile() = default;
  virtual const std::string& path() const = 0;
};
// On POSIX a plain file `name` in `folder` under a file-size limit of 0 bytes for this process
// (SIGXFSZ ignored meanwhile, so that a write fails instead of ending the process); under wine
// Linux's /dev/full through drive Z:, which the C runtime opens as a file. Null where there is
// none.
std::unique_ptr<FullFile> makeFullFile(const std::filesystem::path& folder,
                                       const std::string& name);

// strace, which makes a chosen system call of the program it starts fail (its --inject); empty
// where there is none (Windows).
std::string straceProgram();

// The environment that a program started by strace runs with, on top of the test's own. In a
// sanitizer build LeakSanitizer checks the process at its end through ptrace, which a process that
// strace already traces refuses: the check would end the run with a report of its own (exit code
// 134). Such a run goes without the leak check; every other run of the program keeps it.
inline std::vector<std::pair<std::string, std::string>> tracedEnvironment() {
  return {{"LSAN_OPTIONS", "detect_leaks=0"}};
}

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

// Holds a lease on the existing `file` (F_SETLEASE, a write lease), as a file server such as Samba
// or the NFS server holds one on a file that a client has open: until the object goes, every other
// opening of the file, in this process too, either waits for the lease to be let go or, when it
// does not wait (O_NONBLOCK), fails at once with EWOULDBLOCK. The system's signal to the holder
// (SIGIO) is ignored meanwhile. Null where there are no leases (Windows) or this one cannot be
// had (the file open elsewhere, a file system without leases).
std::unique_ptr<ExclusiveHold> holdLease(const std::filesystem::path& file);

// Holds an exclusive lock on `file` (created when missing) in the way every run of the program
// locks its folder's lock file: flock on POSIX, LockFileEx on the first byte on Windows. Null
// when the lock cannot be had.
std::unique_ptr<ExclusiveHold> lockAsARunDoes(const std::filesystem::path& file);
