// Test support: the pushes to the disk that the code under test makes in one folder, counted in
// their order, so that a test holds a run's flushes to a figure without timing them and sees what a
// run costs a slow medium (a USB stick, a network share), where each push takes tens of
// milliseconds. Windows only: the test program is linked with the import pointer of
// FlushFileBuffers wrapped (ld --wrap=__imp_FlushFileBuffers), and the renames are seen through
// the wrap of MoveFileExA of tests/support/refusal_faults; not for the shipped program. Linux
// counts the shipped program's own flushes with strace instead.
//
// The count is of one folder's files, not of the process: a simulated key that runs in the same
// process flushes its key file, elsewhere, and that is no flush of the run's.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

// What was counted since the count began; the counting ends when the object goes.
class FlushCount {
 public:
  virtual ~FlushCount() = default;
  // The pushes so far, in their order, one letter each: "t" a file of the folder pushed to the
  // disk (FlushFileBuffers), "f" the folder itself (a rename into it with MOVEFILE_WRITE_THROUGH,
  // which returns only when the rename is on the disk). Renames refused by
  // support/refusal_faults never reach the system and are not counted.
  virtual std::string order() const = 0;
  // FlushFileBuffers calls on a file of the folder, whatever they returned ("t").
  virtual int flushes() const = 0;
  // Renames into the folder that asked to write through ("f").
  virtual int writeThroughRenames() const = 0;
  // FlushFileBuffers calls on any file of the process, the folder's among them.
  virtual int allFlushes() const = 0;
};

// Counts from now on, one count at a time. Null where this test program cannot count (POSIX).
std::unique_ptr<FlushCount> countFlushes(const std::filesystem::path& folder);
