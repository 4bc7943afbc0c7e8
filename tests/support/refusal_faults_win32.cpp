#include "support/refusal_faults.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>


// The linker's --wrap sends every call that goes through the import pointers of these functions
// (how the code calls a DLL's function that its header declares imported) to the pointers below,
// and leaves the system's own under these names. (64-bit names: a 32-bit program's import pointers
// carry a leading underscore and the size of the arguments.) The C runtime's fopen is declared
// without the import, so its plain name is wrapped.
extern "C" decltype(&MoveFileExA) __real___imp_MoveFileExA;
extern "C" decltype(&DeleteFileA) __real___imp_DeleteFileA;
extern "C" decltype(&CreateFileA) __real___imp_CreateFileA;
extern "C" decltype(&GetFileAttributesA) __real___imp_GetFileAttributesA;
extern "C" std::FILE* __real_fopen(const char* path, const char* mode);

namespace {

// The faults in force, one of each kind. No memory is taken when a call is looked at, so that a
// test that counts allocations counts none here.
struct Removals {
  bool armed = false;
  int callsLeft = 0;  // everyCall: no end
  int struck = 0;
  DWORD error = ERROR_SUCCESS;
  std::string folder;  // full, with a separator at its end
} removals;
RenameObserver renameObserver = nullptr;

struct Forbidden {
  bool armed = false;
  int struck = 0;
  std::string folder;  // full, with a separator at its end
} forbidden;

struct Pending {
  bool armed = false;
  int struck = 0;
  std::string file;  // full
} pending;

// The full path of `path` in `full`; false where it has none.
bool fullPathOf(const char* path, char (&full)[MAX_PATH * 4], DWORD& length) {
  if (path == nullptr) return false;
  length = GetFullPathNameA(path, sizeof full, full, nullptr);
  return length != 0 && length < sizeof full;
}

// True when `path` names an entry of `folder` (full, with a separator at its end) itself.
bool inFolder(const char* path, const std::string& folder) {
  char full[MAX_PATH * 4];
  DWORD length = 0;
  if (!fullPathOf(path, full, length)) return false;
  return length > folder.size() && _strnicmp(full, folder.c_str(), folder.size()) == 0 &&
         strpbrk(full + folder.size(), "\\/") == nullptr;
}

// True when `path` names the pending file.
bool isPendingFile(const char* path) {
  if (!pending.armed) return false;
  char full[MAX_PATH * 4];
  DWORD length = 0;
  return fullPathOf(path, full, length) && _stricmp(full, pending.file.c_str()) == 0;
}

bool isForbidden(const char* path) { return forbidden.armed && inFolder(path, forbidden.folder); }

// Counts a call that fails with "access denied" in `struck`, and sets the error as the thread's
// last error.
bool denied(int& struck) {
  ++struck;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

// True, with the thread's last error set, when a rename or a deletion that concerns `path` and
// `other` is to fail.
bool removalStrikes(const char* path, const char* other = nullptr) {
  if (isPendingFile(path) || isPendingFile(other)) return denied(pending.struck);
  if (isForbidden(path) || isForbidden(other)) return denied(forbidden.struck);
  if (!removals.armed || removals.callsLeft == 0) return false;
  if (!inFolder(path, removals.folder) && !inFolder(other, removals.folder)) return false;
  if (removals.callsLeft > 0) --removals.callsLeft;
  ++removals.struck;
  SetLastError(removals.error);
  return true;
}

BOOL WINAPI refusableMove(LPCSTR source, LPCSTR target, DWORD flags) {
  if (removalStrikes(source, target)) return FALSE;
  if (renameObserver) renameObserver(target, flags);
  return __real___imp_MoveFileExA(source, target, flags);
}

BOOL WINAPI refusableDelete(LPCSTR path) {
  if (removalStrikes(path)) return FALSE;
  return __real___imp_DeleteFileA(path);
}

HANDLE WINAPI refusableCreate(LPCSTR path, DWORD access, DWORD sharing,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE templateFile) {
  if (isPendingFile(path) && denied(pending.struck)) return INVALID_HANDLE_VALUE;
  // Only an entry that is there: where nothing is, the system says so.
  if ((access & (DELETE | GENERIC_ALL)) && isForbidden(path) &&
      __real___imp_GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES &&
      denied(forbidden.struck)) {
    return INVALID_HANDLE_VALUE;
  }
  return __real___imp_CreateFileA(path, access, sharing, security, disposition, flags,
                                  templateFile);
}

DWORD WINAPI refusableAttributes(LPCSTR path) {
  if (isPendingFile(path) && denied(pending.struck)) return INVALID_FILE_ATTRIBUTES;
  return __real___imp_GetFileAttributesA(path);
}

class WindowsRefusalFault : public RefusalFault {
 public:
  WindowsRefusalFault(bool& armed, const int& struck) : armed_(armed), struck_(struck) {}
  ~WindowsRefusalFault() override { armed_ = false; }
  int struck() const override { return struck_; }

 private:
  bool& armed_;
  const int& struck_;
};

// The full path of `folder`, with a separator at its end.
std::string folderPath(const std::filesystem::path& folder) {
  std::string full = std::filesystem::absolute(folder).string();
  if (full.empty() || (full.back() != '\\' && full.back() != '/')) full += '\\';
  return full;
}

}  // namespace

extern "C" {
decltype(&MoveFileExA) __wrap___imp_MoveFileExA = refusableMove;
decltype(&DeleteFileA) __wrap___imp_DeleteFileA = refusableDelete;
decltype(&CreateFileA) __wrap___imp_CreateFileA = refusableCreate;
decltype(&GetFileAttributesA) __wrap___imp_GetFileAttributesA = refusableAttributes;

// The C runtime tells a failed opening by errno and by the system's error in _doserrno.
std::FILE* __wrap_fopen(const char* path, const char* mode) {
  if (isPendingFile(path) && denied(pending.struck)) {
    errno = EACCES;
    _doserrno = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  return __real_fopen(path, mode);
}
}

std::unique_ptr<RefusalFault> refuseRemovals(const std::filesystem::path& folder,
                                             unsigned long error, int calls) {
  removals.folder = folderPath(folder);
  removals.error = error;
  removals.callsLeft = calls;
  removals.struck = 0;
  removals.armed = true;
  return std::make_unique<WindowsRefusalFault>(removals.armed, removals.struck);
}

std::unique_ptr<RefusalFault> forbidRemovals(const std::filesystem::path& folder) {
  forbidden.folder = folderPath(folder);
  forbidden.struck = 0;
  forbidden.armed = true;
  return std::make_unique<WindowsRefusalFault>(forbidden.armed, forbidden.struck);
}

std::unique_ptr<RefusalFault> pendDeletion(const std::filesystem::path& path) {
  char full[MAX_PATH * 4];
  DWORD length = 0;
  pending.file = fullPathOf(path.string().c_str(), full, length) ? std::string(full, length)
                                                                  : path.string();
  pending.struck = 0;
  pending.armed = true;
  return std::make_unique<WindowsRefusalFault>(pending.armed, pending.struck);
}

void observeRenames(RenameObserver observer) { renameObserver = observer; }
