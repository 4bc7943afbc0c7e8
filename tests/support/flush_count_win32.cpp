#include "support/flush_count.h"

#include <string.h>
#include <windows.h>

#include <string>

#include "support/refusal_faults.h"

// The linker's --wrap sends every call that goes through the import pointer of FlushFileBuffers
// to the pointer below, and leaves the system's own under this name (64-bit names, as in
// tests/support/refusal_faults_win32.cpp).
extern "C" decltype(&FlushFileBuffers) __real___imp_FlushFileBuffers;

namespace {

// The count in force; one at a time. No memory is taken when a call is looked at, so that a test
// that counts allocations counts none here.
bool armed = false;
char noted[256];
std::size_t notedCount = 0;
// The folder as a handle's final path names it ("\\?\C:\...\"), and as a full path names it,
// each with a separator at its end: a file is pushed by its handle, a rename names its target.
char armedFinalFolder[MAX_PATH * 4];
char armedFullFolder[MAX_PATH * 4];

void note(char letter) {
  if (notedCount < sizeof noted) noted[notedCount++] = letter;
}

// True when `path`, of `length` characters, names an entry of the folder `folder` itself
// (`folder` with a separator at its end).
bool inFolder(const char* path, std::size_t length, const char* folder) {
  const std::size_t folderLength = strlen(folder);
  return length > folderLength && _strnicmp(path, folder, folderLength) == 0 &&
         strpbrk(path + folderLength, "\\/") == nullptr;
}

BOOL WINAPI countedFlush(HANDLE file) {
  const BOOL flushed = __real___imp_FlushFileBuffers(file);
  if (armed) {
    char path[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleA(file, path, sizeof path, FILE_NAME_NORMALIZED);
    if (length > 0 && length < sizeof path && inFolder(path, length, armedFinalFolder)) note('t');
  }
  return flushed;
}

void noteRename(const char* target, unsigned long flags) {
  if (!armed || (flags & MOVEFILE_WRITE_THROUGH) == 0 || target == nullptr) return;
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(target, sizeof full, full, nullptr);
  if (length > 0 && length < sizeof full && inFolder(full, length, armedFullFolder)) note('f');
}

class WindowsFlushCount : public FlushCount {
 public:
  ~WindowsFlushCount() override {
    armed = false;
    observeRenames(nullptr);
  }
  std::string flushes() const override { return std::string(noted, notedCount); }
};

}  // namespace

extern "C" {
decltype(&FlushFileBuffers) __wrap___imp_FlushFileBuffers = countedFlush;
}

std::unique_ptr<FlushCount> countFlushes(const std::filesystem::path& folder) {
  std::string full = std::filesystem::absolute(folder).string();
  if (full.empty() || (full.back() != '\\' && full.back() != '/')) full += '\\';
  if (full.size() >= sizeof armedFullFolder) return nullptr;
  const HANDLE handle =
      CreateFileA(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const DWORD length = GetFinalPathNameByHandleA(handle, armedFinalFolder,
                                                 sizeof armedFinalFolder - 1, FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (length == 0 || length >= sizeof armedFinalFolder - 1) return nullptr;
  if (armedFinalFolder[length - 1] != '\\') {
    armedFinalFolder[length] = '\\';
    armedFinalFolder[length + 1] = '\0';
  }
  memcpy(armedFullFolder, full.c_str(), full.size() + 1);
  notedCount = 0;
  observeRenames(noteRename);
  armed = true;
  return std::make_unique<WindowsFlushCount>();
}
