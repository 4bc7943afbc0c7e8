#include "support/flush_count.h"

#include <string.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "support/flush_count_win32.h"

// As in refusal_faults_win32.cpp: the linker's --wrap sends the calls through the import pointer
// of FlushFileBuffers to the pointer below and leaves the system's own under this name.
extern "C" decltype(&FlushFileBuffers) __real___imp_FlushFileBuffers;

namespace {

// The count in force; one at a time. No memory is taken when a call is looked at, so that a test
// that counts allocations counts none here. Atomic: a test may store a record in another thread.
std::atomic<bool> counting{false};
std::atomic<int> folderFlushCount{0};
std::atomic<int> renameCount{0};
std::atomic<int> processFlushCount{0};
// The folder, with a separator at its end: as the system names the file behind a handle (its
// final path, "\\?\C:\..."), and as a full path names it (for a rename's target).
std::string finalFolder;
std::string fullFolder;

// True when `path` names an entry of `folder` itself, letter case aside.
bool isEntryOf(const char* path, std::size_t length, const std::string& folder) {
  return !folder.empty() && length > folder.size() &&
         _strnicmp(path, folder.c_str(), folder.size()) == 0 &&
         strpbrk(path + folder.size(), "\\/") == nullptr;
}

// The final path of the file behind `handle` in `path`; 0 where the system does not tell it.
DWORD finalPathOf(HANDLE handle, char (&path)[MAX_PATH * 4]) {
  const DWORD length =
      GetFinalPathNameByHandleA(handle, path, sizeof path, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  return length < sizeof path ? length : 0;
}

BOOL WINAPI countedFlush(HANDLE file) {
  if (counting) {
    ++processFlushCount;
    char path[MAX_PATH * 4];
    const DWORD length = finalPathOf(file, path);
    if (length != 0 && isEntryOf(path, length, finalFolder)) ++folderFlushCount;
  }
  return __real___imp_FlushFileBuffers(file);
}

class WindowsFlushCount : public FlushCount {
 public:
  ~WindowsFlushCount() override { counting = false; }
  int flushes() const override { return folderFlushCount; }
  int writeThroughRenames() const override { return renameCount; }
  int allFlushes() const override { return processFlushCount; }
};

// `text` with a separator at its end.
std::string withSeparator(std::string text) {
  if (text.empty() || (text.back() != '\\' && text.back() != '/')) text += '\\';
  return text;
}

}  // namespace

extern "C" {
decltype(&FlushFileBuffers) __wrap___imp_FlushFileBuffers = countedFlush;
}

void noteRename(const char* target, unsigned long flags) {
  if (!counting || !(flags & MOVEFILE_WRITE_THROUGH) || target == nullptr) return;
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(target, sizeof full, full, nullptr);
  if (length != 0 && length < sizeof full && isEntryOf(full, length, fullFolder)) {
    ++renameCount;
  }
}

std::unique_ptr<FlushCount> countFlushes(const std::filesystem::path& folder) {
  fullFolder = withSeparator(std::filesystem::absolute(folder).string());
  finalFolder.clear();
  // Backup semantics open a folder.
  const HANDLE handle = CreateFileA(fullFolder.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  char path[MAX_PATH * 4];
  const DWORD length = finalPathOf(handle, path);
  CloseHandle(handle);
  if (length == 0) return nullptr;
  finalFolder = withSeparator(std::string(path, length));
  folderFlushCount = 0;
  renameCount = 0;
  processFlushCount = 0;
  counting = true;
  return std::make_unique<WindowsFlushCount>();
}
