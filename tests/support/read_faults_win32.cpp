#include "support/read_faults.h"

#include <windows.h>

// The linker's --wrap sends every call that goes through the import pointer of ReadFile (how the
// code calls a DLL's function that its header declares imported) to the pointer below, and leaves
// the system's own under this name. (A 64-bit name: a 32-bit program's import pointer carries a
// leading underscore and the size of the arguments.)
extern "C" decltype(&ReadFile) __real___imp_ReadFile;

namespace {

// The fault in force; one at a time.
int callsLeft = 0;
int struckCalls = 0;
DWORD armedError = ERROR_SUCCESS;

BOOL WINAPI failingRead(HANDLE file, LPVOID into, DWORD count, LPDWORD got,
                        LPOVERLAPPED overlapped) {
  if (callsLeft > 0) {
    --callsLeft;
    ++struckCalls;
    if (got != nullptr) *got = 0;
    SetLastError(armedError);
    return FALSE;
  }
  return __real___imp_ReadFile(file, into, count, got, overlapped);
}

class WindowsReadFault : public ReadFault {
 public:
  ~WindowsReadFault() override { callsLeft = 0; }
  int struck() const override { return struckCalls; }
};

}  // namespace

extern "C" {
decltype(&ReadFile) __wrap___imp_ReadFile = failingRead;
}

std::unique_ptr<ReadFault> failReads(unsigned long error, int calls) {
  armedError = static_cast<DWORD>(error);
  struckCalls = 0;
  callsLeft = calls;
  return std::make_unique<WindowsReadFault>();
}
