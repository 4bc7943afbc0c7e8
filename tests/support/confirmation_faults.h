// Test support: a disk that does not confirm what it was given. The next push of a file to the disk
// (fsync), or its closing, fails as on a medium that lost the text (EIO), so that a test sees what
// the code does with a whole text that the disk never confirmed. Only the files whose names end in
// ".tmp" in one folder are struck, once. POSIX only: the test program is linked with fsync and
// close wrapped (ld --wrap), which reaches the code under test in the same program; not for the
// shipped program, and no substitute for a real medium's faults (tests/system_call_faults).
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>

enum class FileStep {
  flush,  // fsync
  close,  // close; the descriptor is gone all the same, as Linux leaves it
};

// For a test's report.
inline void PrintTo(FileStep step, std::ostream* out) {
  *out << (step == FileStep::flush ? "fsync" : "close");
}

// While it lives, the next `step` of a file in `folder` whose name ends in ".tmp" fails, once.
class ConfirmationFault {
 public:
  virtual ~ConfirmationFault() = default;
  // True once the step has failed.
  virtual bool struck() const = 0;
};

// Null where this test program cannot make the step fail (Windows).
std::unique_ptr<ConfirmationFault> failNextConfirmation(const std::filesystem::path& folder,
                                                        FileStep step);
