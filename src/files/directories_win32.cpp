// Windows directories: CreateDirectoryA, and the wide enumeration (FindFirstFileW), whose
// wildcard matching is the system's own. The enumeration is the wide one because the ANSI one
// spells a name that the code page lacks with look-alikes: "upd_é.v2c" came back as
// "upd_e.v2c", a fullwidth backslash as a real one, and the program opened other files than
// those listed.
#include "files/directories.h"
#include "files/directories_win32.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "files/name_text_win32.h"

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

// A name that the ANSI calls open as this one entry inside its folder: exact in the code page,
// and one name. Windows forbids these characters in names, yet wine lists a name made on its Unix
// side as it is there: "..\x.v2c" would open x.v2c beside "V2C", "a:b" a stream of "a".
bool opensAsOneName(const std::wstring& name, std::string& ansi) {
  if (name.empty()) return false;
  for (const wchar_t c : name) {
    if (c < 0x20 || std::wcschr(L"\\/:*?\"<>|", c) != nullptr) return false;
  }
  return toExactAnsi(name, ansi);
}

struct FoundEntry {
  std::wstring longName;
  std::wstring shortName;
  bool isDirectory;
};

}  // namespace

DirectoryEntry toDirectoryEntry(const std::wstring& longName, const std::wstring& shortName,
                                bool isDirectory) {
  DirectoryEntry entry{toAnsiSpelling(longName), "", isDirectory, true};
  if (opensAsOneName(longName, entry.openName)) return entry;
  // Where the volume keeps short names, every long name that is no valid short name has one.
  if (opensAsOneName(shortName, entry.openName)) return entry;
  entry.openName.clear();
  entry.isOpenable = false;
  return entry;
}

bool precedesInNameOrder(const std::wstring& a, const std::wstring& b) {
  const int ignoringCase = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                static_cast<int>(b.size()), TRUE);
  if (ignoringCase != CSTR_EQUAL) return ignoringCase == CSTR_LESS_THAN;
  return a < b;
}

std::vector<DirectoryEntry> findEntries(const std::string& searchText) {
  std::vector<DirectoryEntry> entries;
  WIN32_FIND_DATAW data;
  const FindHandle find(FindFirstFileW(fromAnsi(searchText).c_str(), &data));
  if (find.get() == INVALID_HANDLE_VALUE) return entries;
  std::vector<FoundEntry> found;
  // FindNextFileW fails at the end and on any error alike; both end the list.
  do {
    found.push_back({data.cFileName, data.cAlternateFileName,
                     (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find.get(), &data));
  // NTFS lists names in this order, but FAT32 and exFAT sticks and many shares list them in the
  // order they were made: a vendor's numbered batch would go in only in part.
  std::sort(found.begin(), found.end(), [](const FoundEntry& a, const FoundEntry& b) {
    return precedesInNameOrder(a.longName, b.longName);
  });
  entries.reserve(found.size());
  for (const FoundEntry& entry : found) {
    entries.push_back(toDirectoryEntry(entry.longName, entry.shortName, entry.isDirectory));
  }
  return entries;
}

bool isPlainFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}
