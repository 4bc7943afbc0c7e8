// The program's folder, from the running module's file, and version information from the
// module's version resource.
#include "identity/program_identity.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "filesystem/path_rules.h"
#include "identity/system_library_win32.h"
#include "text/name_text_win32.h"

namespace {

// The running module's file as the system names it; empty when it cannot be had whole.
std::wstring moduleFileName() {
  std::wstring name(MAX_PATH, L'\0');
  // Up to the longest path that Windows has; a cut path would name some other file.
  while (name.size() <= 32768) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return std::wstring();
    if (length < name.size()) return name.substr(0, length);
    name.resize(name.size() * 2);
  }
  return std::wstring();
}

// `path` (of a file or folder that exists) for the ANSI calls, exactly: as it is, or in its short
// form where the code page lacks one of its characters. The ANSI module name would spell
// C:\Users\José\ as C:\Users\Jose\, another folder or none. The short form is the whole path's,
// which leaves the most room below MAX_PATH, the ANSI calls' bound, for the names that the run
// adds; messages show the long path all the same (toWindows1251Name). False where neither form is
// exact (a volume that keeps no short names).
bool toAnsiPath(const std::wstring& path, std::string& ansi) {
  if (toExactAnsi(path, ansi)) return true;
  std::wstring shortForm(MAX_PATH, L'\0');
  DWORD length =
      GetShortPathNameW(path.c_str(), shortForm.data(), static_cast<DWORD>(shortForm.size()));
  if (length >= shortForm.size()) {
    // Too small: the answer is the size needed, its terminating zero included.
    shortForm.resize(length);
    length =
        GetShortPathNameW(path.c_str(), shortForm.data(), static_cast<DWORD>(shortForm.size()));
  }
  if (length == 0 || length >= shortForm.size()) return false;
  shortForm.resize(length);
  return toExactAnsi(shortForm, ansi);
}

// Volume and file index: one file has one, however many names lead to it.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

// The identity of the file at `path`, opened for its attributes only and sharing everything, so
// that no other user of the file notices.
bool identityOf(const std::wstring& path, FileIdentity& identity) {
  if (path.empty()) return false;
  const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return false;
  identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
              information.nFileIndexLow};
  return true;
}

// The version functions of the system folder's version.dll while this lives; not loaded() when
// the library or one of them cannot be had. The program does not import them: VERSION.dll in its
// import table would be looked for beside the program first (system_library_win32.h).
class VersionLibrary {
 public:
  VersionLibrary() : library_(loadSystemLibrary(L"version.dll")) {
    if (!library_) return;
    size_ =
        libraryFunction<decltype(&GetFileVersionInfoSizeW)>(library_, "GetFileVersionInfoSizeW");
    info_ = libraryFunction<decltype(&GetFileVersionInfoW)>(library_, "GetFileVersionInfoW");
    query_ = libraryFunction<decltype(&VerQueryValueW)>(library_, "VerQueryValueW");
  }
  ~VersionLibrary() {
    if (library_) FreeLibrary(library_);
  }
  VersionLibrary(const VersionLibrary&) = delete;
  VersionLibrary& operator=(const VersionLibrary&) = delete;

  bool loaded() const { return size_ && info_ && query_; }
  DWORD size(const wchar_t* file, DWORD* handle) const { return size_(file, handle); }
  bool info(const wchar_t* file, DWORD size, void* data) const {
    return info_(file, 0, size, data) != 0;
  }
  bool query(const void* block, const wchar_t* name, void** value, UINT* length) const {
    return query_(block, name, value, length) != 0;
  }

 private:
  HMODULE library_;
  decltype(&GetFileVersionInfoSizeW) size_ = nullptr;
  decltype(&GetFileVersionInfoW) info_ = nullptr;
  decltype(&VerQueryValueW) query_ = nullptr;
};

}  // namespace

std::string versionValue(std::string key) {
  std::string result;
  const VersionLibrary version;
  if (!version.loaded()) return result;

  // The file that runs, not the program path the command line names. The wide calls take its
  // name as the file system holds it and give the values as they are stored (UTF-16), so the
  // version shows on a system of any code page: through the ANSI calls, a folder beyond the code
  // page, or a system whose code page is UTF-8, lost it, and a value came in the system's code
  // page rather than the banner's Windows-1251.
  const std::wstring modulePath = moduleFileName();
  if (modulePath.empty()) return result;

  DWORD ignored = 0;
  const DWORD size = version.size(modulePath.c_str(), &ignored);
  if (size == 0) return result;
  std::vector<char> info(size);
  if (!version.info(modulePath.c_str(), size, info.data())) return result;

  void* translation = nullptr;
  UINT translationSize = 0;
  if (!version.query(info.data(), L"\\VarFileInfo\\Translation", &translation,
                     &translationSize) ||
      translationSize < 2 * sizeof(WORD)) {
    return result;
  }
  const WORD* languageAndCodePage = static_cast<const WORD*>(translation);

  // The key is ASCII ("ProductVersion", "CompanyName"); a key beyond it names no value.
  for (const char c : key) {
    if (static_cast<unsigned char>(c) >= 0x80) return result;
  }
  char translationName[9];
  std::snprintf(translationName, sizeof translationName, "%04x%04x", languageAndCodePage[0],
                languageAndCodePage[1]);
  const std::string name = std::string("\\StringFileInfo\\") + translationName + "\\" + key;

  void* value = nullptr;
  UINT valueLength = 0;
  const std::wstring wideName(name.begin(), name.end());
  if (version.query(info.data(), wideName.c_str(), &value, &valueLength) && value) {
    // The stored length counts the terminating zero; the text ends at the first zero.
    const wchar_t* text = static_cast<const wchar_t*>(value);
    std::size_t textLength = 0;
    while (textLength < valueLength && text[textLength] != L'\0') ++textLength;
    result = toWindows1251Text(std::wstring(text, textLength));
  }
  return result;
}

std::vector<std::string> bareNameFolders() { return {}; }

std::string resolvedFolder(const std::string& folder) {
  // The system resolves "." and ".." of a program path as text, and so does _fullpath.
  std::string absolute;
  if (!makeAbsolutePath(folder, absolute) || absolute.empty()) return std::string();
  if (!isPathSeparator(absolute.back())) absolute += pathSeparator();
  return absolute;
}

bool isRunningProgramFile(const std::string& path) {
  FileIdentity candidate;
  FileIdentity running;
  return identityOf(fromAnsi(path), candidate) && identityOf(moduleFileName(), running) &&
         candidate.volume == running.volume && candidate.indexHigh == running.indexHigh &&
         candidate.indexLow == running.indexLow;
}

std::string runningProgramFolder() {
  const std::wstring file = moduleFileName();
  const std::size_t separator = file.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return std::string();
  std::string folder;
  if (!toAnsiPath(file.substr(0, separator + 1), folder) || folder.empty()) return std::string();
  if (!isPathSeparator(folder.back())) folder += pathSeparator();
  return folder;
}
