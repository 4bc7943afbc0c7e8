#include "support/file_faults.h"

#include <windows.h>

bool makeSymbolicLink(const std::string& target, const std::filesystem::path& link) {
  const std::string linkPath = link.string();
  // Without the privilege, Windows makes a link only in developer mode, and only with this flag.
  if (!CreateSymbolicLinkA(linkPath.c_str(), target.c_str(),
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    return false;
  }
  // wine 8 reports success and makes nothing; only a link that is there counts.
  const DWORD attributes = GetFileAttributesA(linkPath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Windows keeps its named pipes out of the file system.
bool makeFifo(const std::filesystem::path&) { return false; }

std::string fullDevicePath() { return ""; }

namespace {

class WindowsHold : public ExclusiveHold {
 public:
  explicit WindowsHold(HANDLE file) : file_(file) {}
  ~WindowsHold() override { CloseHandle(file_); }
  WindowsHold(const WindowsHold&) = delete;
  WindowsHold& operator=(const WindowsHold&) = delete;

 private:
  HANDLE file_;
};

}  // namespace

std::unique_ptr<ExclusiveHold> holdExclusively(const std::filesystem::path& file) {
  // No share mode: every other opening fails with a sharing violation, whoever asks.
  const HANDLE handle = CreateFileA(file.string().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsHold>(handle);
}

std::unique_ptr<ExclusiveHold> holdAgainstReplacement(const std::filesystem::path& file) {
  // Sharing reading and writing but not deletion: others read the file, and a rename over it
  // fails with a sharing violation.
  const HANDLE handle = CreateFileA(file.string().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsHold>(handle);
}

namespace {

class WindowsLock : public ExclusiveHold {
 public:
  explicit WindowsLock(HANDLE file) : file_(file) {}
  ~WindowsLock() override {
    OVERLAPPED start{};
    UnlockFileEx(file_, 0, 1, 0, &start);
    CloseHandle(file_);
  }
  WindowsLock(const WindowsLock&) = delete;
  WindowsLock& operator=(const WindowsLock&) = delete;

 private:
  HANDLE file_;
};

}  // namespace

std::unique_ptr<ExclusiveHold> lockAsARunDoes(const std::filesystem::path& file) {
  const HANDLE handle = CreateFileA(file.string().c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  OVERLAPPED start{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<WindowsLock>(handle);
}
