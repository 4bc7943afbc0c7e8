// Windows directories: CreateDirectoryA, and the wide enumeration (FindFirstFileW), whose
// wildcard matching is the system's own. The enumeration is the wide one because the ANSI one
// spells a name that the code page lacks with look-alikes: "upd_é.v2c" came back as
// "upd_e.v2c", a fullwidth backslash as a real one, and the program opened other files than
// those listed.
#include "filesystem/directories.h"
#include "filesystem/directories_win32.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <utility>

#include "filesystem/system_error.h"
#include "text/name_text_win32.h"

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

// A name that the ANSI calls open as this one entry inside its folder: exact in the code page, one
// name, and kept by Win32 as it is (rewritesName). Windows forbids these characters in names, yet
// wine lists a name made on its Unix side as it is there: "..\x.v2c" would open x.v2c beside
// "V2C", "a:b" a stream of "a".
bool opensAsOneName(const std::wstring& name, unsigned codePage, std::string& text) {
  if (name.empty() || rewritesName(name)) return false;
  for (const wchar_t c : name) {
    if (c < 0x20 || std::wcschr(L"\\/:*?\"<>|", c) != nullptr) return false;
  }
  return toExactText(name, codePage, text);
}

wchar_t upperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? c - (L'a' - L'A') : c; }

bool isDeviceName(std::wstring base) {
  for (wchar_t& c : base) c = upperAscii(c);
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL") return true;
  if (base.size() != 4 || (base.compare(0, 3, L"COM") != 0 && base.compare(0, 3, L"LPT") != 0)) {
    return false;
  }
  const wchar_t digit = base[3];
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' ||
         digit == L'\u00b3';
}

}  // namespace

bool rewritesName(const std::wstring& name) {
  if (!name.empty() && (name.back() == L'.' || name.back() == L' ')) return true;
  std::wstring base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  return isDeviceName(base);
}

DirectoryEntry toDirectoryEntry(const std::wstring& longName, const std::wstring& shortName,
                                bool isDirectory, unsigned codePage) {
  DirectoryEntry entry{toWindows1251Text(longName), "", isDirectory, true, false};
  if (opensAsOneName(longName, codePage, entry.openName)) return entry;
  // Where the volume keeps short names, every long name that is no valid short name has one.
  if (opensAsOneName(shortName, codePage, entry.openName)) return entry;
  entry.openName.clear();
  entry.isOpenable = false;
  return entry;
}

DirectoryEntry toDirectoryEntry(const std::wstring& longName, const std::wstring& shortName,
                                bool isDirectory) {
  return toDirectoryEntry(longName, shortName, isDirectory, GetACP());
}

std::vector<DirectoryEntry> toSortedEntries(std::vector<FoundEntry> found, EntryFilter keep) {
  // NTFS lists names in this order, but FAT32 and exFAT sticks and many shares list them in the
  // order they were made: a vendor's numbered batch would go in only in part.
  std::sort(found.begin(), found.end(), [](const FoundEntry& a, const FoundEntry& b) {
    return precedesInNameOrder(a.longName, b.longName);
  });
  const unsigned codePage = GetACP();
  std::vector<DirectoryEntry> entries;
  entries.reserve(found.size());
  for (const FoundEntry& entry : found) {
    DirectoryEntry listed =
        toDirectoryEntry(entry.longName, entry.shortName, entry.isDirectory, codePage);
    if (!keep || keep(listed.openName)) entries.push_back(std::move(listed));
  }
  return entries;
}

bool precedesInNameOrder(const std::wstring& a, const std::wstring& b) {
  const int ignoringCase = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                static_cast<int>(b.size()), TRUE);
  if (ignoringCase != CSTR_EQUAL) return ignoringCase == CSTR_LESS_THAN;
  return a < b;
}

namespace {

// Opens the listing of `searchText` and gives its first entry in `data`: the handle of the
// enumeration, or INVALID_HANDLE_VALUE with `error` saying why none could be had (of kind none
// where the listing is complete and empty).
HANDLE openListing(const std::string& searchText, WIN32_FIND_DATAW& data, SystemError& error) {
  const std::wstring search = fromAnsi(searchText);
  const HANDLE listing = FindFirstFileW(search.c_str(), &data);
  if (listing != INVALID_HANDLE_VALUE) return listing;
  const DWORD code = GetLastError();
  // A folder on NTFS lists "." and ".." at least, but an empty folder on some shares lists
  // nothing and answers that no file was found: that is a complete listing without entries, as
  // a pattern that matches no name is.
  if (code != ERROR_FILE_NOT_FOUND && code != ERROR_NO_MORE_FILES) {
    error = describeSystemError(static_cast<long>(code));
  }
  return listing;
}

}  // namespace

DirectoryListing findEntries(const std::string& searchText, EntryFilter keep) {
  DirectoryListing listing;
  WIN32_FIND_DATAW data;
  const FindHandle find(openListing(searchText, data, listing.error));
  if (find.get() == INVALID_HANDLE_VALUE) return listing;
  std::vector<FoundEntry> found;
  do {
    found.push_back({data.cFileName, data.cAlternateFileName,
                     (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find.get(), &data));
  // FindNextFileW fails at the end of the listing and on an error alike (a failing medium, a
  // share that went away); only "no more files" is the end.
  const DWORD end = GetLastError();
  if (end != ERROR_NO_MORE_FILES) listing.error = describeSystemError(static_cast<long>(end));
  listing.entries = toSortedEntries(std::move(found), keep);
  return listing;
}

bool isPlainFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

// The folder is listable when its listing can be opened: the opening reads its first entry
// already, where an error of the medium or of a share shows.
FolderAccess folderAccess(const std::string& path, SystemError& cause) {
  cause = SystemError();
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    cause = lastSystemError();
    return FolderAccess::unreadable;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FolderAccess::notAFolder;
  std::string search = path;
  if (!search.empty() && search.back() != '\\' && search.back() != '/') search += '\\';
  search += '*';
  WIN32_FIND_DATAW found;
  const FindHandle listing(openListing(search, found, cause));
  return cause.kind == SystemError::Kind::none ? FolderAccess::listable
                                               : FolderAccess::unreadable;
}

// Windows reaches a share through its own client, which sends byte-range locks, flushes and
// renames to the server. A drive that a user-space file system serves (WinFsp, which rclone's
// mount uses there) names itself as it likes, and is not told apart.
bool isUserSpaceFileSystem(const std::string&) { return false; }
