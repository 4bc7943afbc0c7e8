#include "support/file_faults.h"

#include <windows.h>

#include <functional>
#include <utility>

#include "support/test_folder.h"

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

namespace {

// The Unix path of a folder, where wine is the system; empty elsewhere.
std::string unixPathOf(const std::filesystem::path& folder) {
  using UnixFileName = char*(CDECL*)(LPCWSTR);
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const auto unixFileName =
      kernel ? reinterpret_cast<UnixFileName>(
                   reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")))
             : nullptr;
  if (!unixFileName) return "";
  char* unixFolder = unixFileName(folder.wstring().c_str());
  if (!unixFolder) return "";
  const std::string text = unixFolder;
  HeapFree(GetProcessHeap(), 0, unixFolder);
  return text;
}

// Renames `from` to `to` (Unix paths) with the Unix program mv, which wine starts as it starts a
// Windows one, and waits until `done` says it has happened: wine gives no handle to wait on for a
// Unix program. Ten seconds are far more than mv takes.
bool moveOnUnixSide(const std::string& from, const std::string& to,
                    const std::function<bool()>& done) {
  // Quoted words, in which a backslash stays a backslash unless a quote follows it.
  std::string commandLine = "mv \"" + from + "\" \"" + to + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA("Z:\\bin\\mv", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  for (int tries = 0; tries < 1000; ++tries) {
    if (done()) return true;
    Sleep(10);
  }
  return false;
}

const char stagedName[] = "named-natively.tmp";

bool isThere(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::exists(file, error) && !error;
}

// The file goes back to a name that Windows spells, and from there.
class WineNamedFile : public NativelyNamedFile {
 public:
  WineNamedFile(std::filesystem::path folder, std::string unixFolder, std::string name)
      : folder_(std::move(folder)), unixFolder_(std::move(unixFolder)), name_(std::move(name)) {}
  ~WineNamedFile() override {
    const std::filesystem::path staged = folder_ / stagedName;
    moveOnUnixSide(unixFolder_ + "/" + name_, unixFolder_ + "/" + stagedName,
                   [&] { return isThere(staged); });
    std::error_code ignored;
    std::filesystem::remove(staged, ignored);
  }

 private:
  std::filesystem::path folder_;
  std::string unixFolder_;
  std::string name_;
};

}  // namespace

// Only wine has a Unix side: the file is written under a plain name and renamed there.
std::unique_ptr<NativelyNamedFile> makeFileNamedNatively(const std::filesystem::path& folder,
                                                         const std::string& name,
                                                         const std::string& bytes) {
  const std::string unixFolder = unixPathOf(folder);
  if (unixFolder.empty()) return nullptr;
  const std::filesystem::path staged = folder / stagedName;
  writeBytes(staged, bytes);
  if (!moveOnUnixSide(unixFolder + "/" + stagedName, unixFolder + "/" + name,
                      [&] { return !isThere(staged); })) {
    return nullptr;
  }
  return std::make_unique<WineNamedFile>(folder, unixFolder, name);
}

// Windows keeps its named pipes out of the file system.
bool makeFifo(const std::filesystem::path&) { return false; }

bool letFifoReaderGo(const std::filesystem::path&) { return false; }

std::string fullDevicePath() { return ""; }

std::string straceProgram() { return ""; }

namespace {

class DeviceFile : public FullFile {
 public:
  explicit DeviceFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const override { return path_; }

 private:
  std::string path_;
};

}  // namespace

// Under wine Linux's root is drive Z:; Windows itself has no such device. Opened, not asked for
// its status, which wine does not give for a device.
std::unique_ptr<FullFile> makeFullFile(const std::filesystem::path&, const std::string&) {
  const std::string device = "Z:\\dev\\full";
  std::FILE* probe = std::fopen(device.c_str(), "rb");
  if (probe == nullptr) return nullptr;
  std::fclose(probe);
  return std::make_unique<DeviceFile>(device);
}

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

std::unique_ptr<ExclusiveHold> holdLease(const std::filesystem::path&) { return nullptr; }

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
