// Test support: the pushes to the disk that the code under test makes in one folder, counted in
// their order, so that a test sees what a run costs a slow medium (a USB stick, a network share),
// where each push takes tens of milliseconds. Windows only: the test program is linked with the
// import pointer of FlushFileBuffers wrapped (ld --wrap=__imp_FlushFileBuffers), and the renames
// are seen through the wrap of MoveFileExA of tests/support/refusal_faults; not for the shipped
// program. Linux counts the shipped program's own flushes with strace instead.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

// While it lives, the pushes to the disk that concern `folder` are noted.
class FlushCount {
 public:
  virtual ~FlushCount() = default;
  // The pushes so far, in their order, one letter each: "t" a file of the folder pushed to the
  // disk (FlushFileBuffers), "f" the folder itself (a rename into it with MOVEFILE_WRITE_THROUGH,
  // which returns only when the rename is on the disk).
  virtual std::string flushes() const = 0;
};

// One count at a time. Null where this test program cannot count them (POSIX).
std::unique_ptr<FlushCount> countFlushes(const std::filesystem::path& folder);
