// Test support: a listing of a folder that the system cuts short, as a failing medium or a network
// share that goes away does: the listing cannot be opened, or delivers some entries and then fails
// with a given system error, or ends (Windows: answers that no file was found, as a share answers
// for an empty folder that it lists without "." and ".."). The test program is linked with the listing's calls wrapped (ld
// --wrap: opendir and readdir on POSIX, the import pointers of FindFirstFileW and FindNextFileW on
// Windows), which reaches the code under test in the same program; not for the shipped program,
// and no substitute for a real medium's faults (tests/system_call_faults, and strace in the
// end-to-end tests).
#pragma once

#include <filesystem>
#include <memory>

// While it lives, the listings of the folder that it was made for are cut.
class ListingFault {
 public:
  virtual ~ListingFault() = default;
  // How many calls it has failed so far.
  virtual int struck() const = 0;
};

// For cutListings: the opening of the listing fails (POSIX: opendir; Windows: FindFirstFileW, which
// opens the listing and delivers its first entry in one call).
inline constexpr int openingFails = -1;

// While it lives, every listing of `folder` delivers its first `delivered` entries ("." and ".."
// count where the system lists them) and then fails with the system error `error` (an errno
// value; a Windows system error code), at each call from then on. With `delivered` 0 the first
// call that would deliver an entry fails: the first readdir on POSIX (its opening succeeds), and
// FindFirstFileW on Windows; with openingFails the opening. One fault at a time. Null when the
// folder cannot be found.
std::unique_ptr<ListingFault> cutListings(const std::filesystem::path& folder, unsigned long error,
                                          int delivered);
