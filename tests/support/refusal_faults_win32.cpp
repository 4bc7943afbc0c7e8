#include "support/refusal_faults.h"

#include <string.h>
#include <windows.h>

#include <string>

// The linker's --wrap sends every call that goes through the import pointers of MoveFileExA and
// DeleteFileA (how the code calls a DLL's function that its header declares imported) to the
// pointers below, and leaves the system's own under these names. (64-bit names: a 32-bit program's
// import pointers carry a leading underscore and the size of the arguments.)
extern "C" decltype(&MoveFileExA) __real___imp_MoveFileExA;
extern "C" decltype(&DeleteFileA) __real___imp_DeleteFileA;

namespace {

// The fault in force; one at a time. No memory is taken when a call is looked at, so that a test
// that counts allocations counts none here.
bool armed = false;
int callsLeft = 0;  // everyCall: no end
int struckCalls = 0;
DWORD armedError = ERROR_SUCCESS;
std::string armedFolder;  // full, with a separator at its end
RenameObserver renameObserver = nullptr;

// True when `path` names an entry of the armed folder itself.
bool inArmedFolder(const char* path) {
  if (path == nullptr) return false;
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return false;
  return length > armedFolder.size() &&
         _strnicmp(full, armedFolder.c_str(), armedFolder.size()) == 0 &&
         strpbrk(full + armedFolder.size(), "\\/") == nullptr;
}

// True, with the armed error as the thread's last error, when a call that concerns `path` and
// `other` is to fail.
bool strikes(const char* path, const char* other = nullptr) {
  if (!armed || callsLeft == 0) return false;
  if (!inArmedFolder(path) && !inArmedFolder(other)) return false;
  if (callsLeft > 0) --callsLeft;
  ++struckCalls;
  SetLastError(armedError);
  return true;
}

BOOL WINAPI refusableMove(LPCSTR source, LPCSTR target, DWORD flags) {
  if (strikes(source, target)) return FALSE;
  if (renameObserver) renameObserver(target, flags);
  return __real___imp_MoveFileExA(source, target, flags);
}

BOOL WINAPI refusableDelete(LPCSTR path) {
  if (strikes(path)) return FALSE;
  return __real___imp_DeleteFileA(path);
}

class WindowsRefusalFault : public RefusalFault {
 public:
  ~WindowsRefusalFault() override { armed = false; }
  int struck() const override { return struckCalls; }
};

}  // namespace

extern "C" {
decltype(&MoveFileExA) __wrap___imp_MoveFileExA = refusableMove;
decltype(&DeleteFileA) __wrap___imp_DeleteFileA = refusableDelete;
}

std::unique_ptr<RefusalFault> refuseRemovals(const std::filesystem::path& folder,
                                             unsigned long error, int calls) {
  std::string full = std::filesystem::absolute(folder).string();
  if (full.empty() || (full.back() != '\\' && full.back() != '/')) full += '\\';
  armedFolder = full;
  armedError = error;
  callsLeft = calls;
  struckCalls = 0;
  armed = true;
  return std::make_unique<WindowsRefusalFault>();
}

void observeRenames(RenameObserver observer) { renameObserver = observer; }
