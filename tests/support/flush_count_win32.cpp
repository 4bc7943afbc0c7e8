#include "support/flush_count.h"

#include <string.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "support/refusal_faults.h"

// As in refusal_faults_win32.cpp: the linker's --wrap sends the calls through the import pointer
// of FlushFileBuffers to the pointer below and leaves the system's own under this name (64-bit
// names).
extern "C" decltype(&FlushFileBuffers) __real___imp_FlushFileBuffers;

namespace {

// The count in force; one at a time. No memory is taken when a call is looked at, so that a test
// that counts allocations counts none here. Atomic: a test may store a record in another thread.
std::atomic<bool> counting{false};
std::atomic<int> processFlushCount{0};
char noted[256];
std::atomic<std::size_t> notedCount{0};
// The folder, with a separator at its end: as the system names the file behind a handle (its
// final path, "\\?\C:\..."), and as a full path names it (for a rename's target).
char finalFolder[MAX_PATH * 4];
char fullFolder[MAX_PATH * 4];

void note(char letter) {
  const std::size_t at = notedCount++;
  if (at < sizeof noted) noted[at] = letter;
}

std::size_t countOf(char letter) {
  std::size_t count = 0;
  const std::size_t end = notedCount < sizeof noted ? notedCount.load() : sizeof noted;
  for (std::size_t i = 0; i < end; ++i) count += noted[i] == letter ? 1 : 0;
  return count;
}

// True when `path`, of `length` characters, names an entry of `folder` itself (`folder` with a
// separator at its end), letter case aside.
bool isEntryOf(const char* path, std::size_t length, const char* folder) {
  const std::size_t folderLength = strlen(folder);
  return folderLength != 0 && length > folderLength &&
         _strnicmp(path, folder, folderLength) == 0 &&
         strpbrk(path + folderLength, "\\/") == nullptr;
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
    if (length != 0 && isEntryOf(path, length, finalFolder)) note('t');
  }
  return __real___imp_FlushFileBuffers(file);
}

void noteRename(const char* target, unsigned long flags) {
  if (!counting || (flags & MOVEFILE_WRITE_THROUGH) == 0 || target == nullptr) return;
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(target, sizeof full, full, nullptr);
  if (length != 0 && length < sizeof full && isEntryOf(full, length, fullFolder)) note('f');
}

class WindowsFlushCount : public FlushCount {
 public:
  ~WindowsFlushCount() override {
    counting = false;
    observeRenames(nullptr);
  }
  std::string order() const override {
    return std::string(noted, notedCount < sizeof noted ? notedCount.load() : sizeof noted);
  }
  int flushes() const override { return static_cast<int>(countOf('t')); }
  int writeThroughRenames() const override { return static_cast<int>(countOf('f')); }
  int allFlushes() const override { return processFlushCount; }
};

// `text` into `buffer` with a separator at its end; false where it does not fit.
bool copyWithSeparator(const std::string& text, char (&buffer)[MAX_PATH * 4]) {
  const bool separated = !text.empty() && (text.back() == '\\' || text.back() == '/');
  if (text.size() + 2 > sizeof buffer) return false;
  memcpy(buffer, text.c_str(), text.size() + 1);
  if (!separated) strcat(buffer, "\\");
  return true;
}

}  // namespace

extern "C" {
decltype(&FlushFileBuffers) __wrap___imp_FlushFileBuffers = countedFlush;
}

std::unique_ptr<FlushCount> countFlushes(const std::filesystem::path& folder) {
  if (!copyWithSeparator(std::filesystem::absolute(folder).string(), fullFolder)) return nullptr;
  // Backup semantics open a folder.
  const HANDLE handle =
      CreateFileA(fullFolder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  char path[MAX_PATH * 4];
  const DWORD length = finalPathOf(handle, path);
  CloseHandle(handle);
  if (length == 0 || !copyWithSeparator(std::string(path, length), finalFolder)) return nullptr;
  notedCount = 0;
  processFlushCount = 0;
  observeRenames(noteRename);
  counting = true;
  return std::make_unique<WindowsFlushCount>();
}
