#include "support/listing_faults.h"

#include <wchar.h>
#include <windows.h>

#include <string>

// The linker's --wrap sends every call that goes through the import pointers of FindFirstFileW and
// FindNextFileW (how the code calls a DLL's function that its header declares imported) to the
// pointers below, and leaves the system's own under these names. (64-bit names: a 32-bit program's
// import pointers carry a leading underscore and the size of the arguments.)
extern "C" decltype(&FindFirstFileW) __real___imp_FindFirstFileW;
extern "C" decltype(&FindNextFileW) __real___imp_FindNextFileW;

namespace {

// The fault in force; one at a time. No memory is taken when a call is looked at, so that a test
// that counts allocations counts none here.
bool armed = false;
DWORD armedError = ERROR_SUCCESS;
int deliveredBound = 0;
int struckCalls = 0;
std::wstring armedFolder;  // full, without a separator at its end
// The open listing of the folder, and how many entries it has delivered.
HANDLE cutListing = INVALID_HANDLE_VALUE;
int deliveredSoFar = 0;

// `path` as a full path without a separator at its end, into `full` of `size` characters; false
// when it does not fit.
bool toFullFolderPath(const wchar_t* path, wchar_t* full, DWORD size) {
  DWORD length = GetFullPathNameW(path, size, full, nullptr);
  if (length == 0 || length >= size) return false;
  while (length > 0 && (full[length - 1] == L'\\' || full[length - 1] == L'/')) --length;
  full[length] = L'\0';
  return true;
}

// True when the search text `search` (a folder, a separator and a pattern) lists the armed folder.
bool listsArmedFolder(const wchar_t* search) {
  if (search == nullptr) return false;
  wchar_t folder[MAX_PATH * 4];
  const size_t length = wcslen(search);
  if (length >= sizeof folder / sizeof folder[0]) return false;
  wmemcpy(folder, search, length + 1);
  wchar_t* const separator = wcsrchr(folder, L'\\');
  wchar_t* const slash = wcsrchr(folder, L'/');
  wchar_t* const last = slash > separator ? slash : separator;
  if (last == nullptr) return false;
  *last = L'\0';
  wchar_t full[MAX_PATH * 4];
  return toFullFolderPath(folder, full, sizeof full / sizeof full[0]) &&
         _wcsicmp(full, armedFolder.c_str()) == 0;
}

HANDLE WINAPI cuttableFindFirst(LPCWSTR search, LPWIN32_FIND_DATAW data) {
  if (!armed || !listsArmedFolder(search)) {
    const HANDLE listing = __real___imp_FindFirstFileW(search, data);
    if (listing == cutListing) cutListing = INVALID_HANDLE_VALUE;  // a handle used again
    return listing;
  }
  if (deliveredBound <= 0) {
    ++struckCalls;
    SetLastError(armedError);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE listing = __real___imp_FindFirstFileW(search, data);
  if (listing != INVALID_HANDLE_VALUE) {
    cutListing = listing;
    deliveredSoFar = 1;
  }
  return listing;
}

BOOL WINAPI cuttableFindNext(HANDLE listing, LPWIN32_FIND_DATAW data) {
  if (armed && listing == cutListing) {
    if (deliveredSoFar >= deliveredBound) {
      ++struckCalls;
      SetLastError(armedError);
      return FALSE;
    }
    ++deliveredSoFar;
  }
  return __real___imp_FindNextFileW(listing, data);
}

class WindowsListingFault : public ListingFault {
 public:
  ~WindowsListingFault() override {
    armed = false;
    cutListing = INVALID_HANDLE_VALUE;
  }
  int struck() const override { return struckCalls; }
};

}  // namespace

extern "C" {
decltype(&FindFirstFileW) __wrap___imp_FindFirstFileW = cuttableFindFirst;
decltype(&FindNextFileW) __wrap___imp_FindNextFileW = cuttableFindNext;
}

std::unique_ptr<ListingFault> cutListings(const std::filesystem::path& folder, unsigned long error,
                                          int delivered) {
  wchar_t full[MAX_PATH * 4];
  if (!toFullFolderPath(folder.wstring().c_str(), full, sizeof full / sizeof full[0])) {
    return nullptr;
  }
  armedFolder = full;
  armedError = error;
  deliveredBound = delivered;
  struckCalls = 0;
  cutListing = INVALID_HANDLE_VALUE;
  armed = true;
  return std::make_unique<WindowsListingFault>();
}
