// Windows directories: CreateDirectoryA and the FindFirstFileA enumeration, whose wildcard
// matching is the system's own.
#include "files/directories.h"

#include <windows.h>

#include <cstring>

bool createDirectoryOrExisting(const std::string& path) {
  return CreateDirectoryA(path.c_str(), NULL) || GetLastError() == ERROR_ALREADY_EXISTS;
}

namespace {

// Ends the enumeration on every path out of findEntries, a failed allocation included.
class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The ANSI enumeration writes '?' for every character of a name that the code page lacks (a
// Greek letter in Windows-1251), and no real name holds '?': spelt so, the file cannot be opened.
// The short name that the enumeration also gives, where the volume keeps one, opens the same
// file. Empty when there is no short name that can be spelt.
std::string openNameOf(const WIN32_FIND_DATAA& data) {
  if (std::strchr(data.cFileName, '?') == nullptr) return data.cFileName;
  if (std::strchr(data.cAlternateFileName, '?') != nullptr) return "";
  return data.cAlternateFileName;
}

}  // namespace

std::vector<DirectoryEntry> findEntries(const std::string& searchText) {
  std::vector<DirectoryEntry> entries;
  WIN32_FIND_DATAA data;
  const FindHandle find(FindFirstFileA(searchText.c_str(), &data));
  if (find.get() == INVALID_HANDLE_VALUE) return entries;
  // FindNextFileA fails at the end and on any error alike; both end the list.
  do {
    entries.push_back({data.cFileName, openNameOf(data),
                       (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(find.get(), &data));
  return entries;
}

bool isPlainFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}
