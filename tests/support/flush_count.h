// Test support: counts how often the code under test pushes the files of one folder to the disk,
// so that a test can hold a run's flushes to a figure without timing them. Windows only: the test
// program is linked with the import pointers of FlushFileBuffers and MoveFileExA wrapped (ld
// --wrap, as for support/refusal_faults), which reaches the code under test in the same program;
// POSIX flushes are counted by tracing the program (tests/system_call_faults).
//
// The count is of one folder's files, not of the process: a simulated key that runs in the same
// process flushes its key file, elsewhere, and that is no flush of the run's.
#pragma once

#include <filesystem>
#include <memory>

// What was counted since the count began; the counting ends when the object goes.
class FlushCount {
 public:
  virtual ~FlushCount() = default;
  // FlushFileBuffers calls on a file of the folder, whatever they returned.
  virtual int flushes() const = 0;
  // Renames whose target is in the folder and that asked to write through
  // (MOVEFILE_WRITE_THROUGH): Windows returns from such a rename only once it is on the disk, so
  // each is the folder's flush. Renames refused by support/refusal_faults never reach the system
  // and are not counted.
  virtual int writeThroughRenames() const = 0;
  // FlushFileBuffers calls on any file of the process, the folder's among them.
  virtual int allFlushes() const = 0;
};

// Counts from now on, one count at a time. Null where this test program cannot count (POSIX).
std::unique_ptr<FlushCount> countFlushes(const std::filesystem::path& folder);
