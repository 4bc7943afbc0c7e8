// Test support: a medium that fails reads. While a fault lives, the reads of opened files that the
// code under test makes (POSIX read, Windows ReadFile) fail with a given system error and read
// nothing, so that a test sees what the code does with a file that opened and then could not be
// read. The test program is linked with the call wrapped (ld --wrap=read; on Windows its import
// pointer, --wrap=__imp_ReadFile), which reaches the code under test in the same program and no
// read inside the C runtime; not for the shipped program, and no substitute for a real medium's
// faults (tests/system_call_faults, and strace's injection in the end-to-end tests).
#pragma once

#include <memory>

class ReadFault {
 public:
  virtual ~ReadFault() = default;
  // How many reads it has failed so far.
  virtual int struck() const = 0;
};

// While it lives, the next `calls` reads fail with the system error `error` (an errno value; a
// Windows system error code). One fault at a time.
std::unique_ptr<ReadFault> failReads(unsigned long error, int calls);
