// Libraries of the system's own come from the system folder alone, both where the system can be
// told to look there only and by the system folder's full path: a DLL beside the program, which
// the loader's usual search finds first, is never taken. This test program's folder holds one,
// the planted DLL of the end-to-end tests.
#include "identity/system_library_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <string>

namespace {

std::wstring lowerCase(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring moduleFile(HMODULE module) {
  wchar_t name[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, name, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(name, length);
}

// The folder of a file, with its last separator.
std::wstring folderOf(const std::wstring& file) {
  return file.substr(0, file.find_last_of(L"\\/") + 1);
}

std::wstring systemFolder() {
  wchar_t name[MAX_PATH];
  const UINT length = GetSystemDirectoryW(name, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring folder(name, length);
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

const struct {
  const char* way;
  HMODULE (*load)(const wchar_t*);
} loads[] = {
    {"loadSystemLibrary", loadSystemLibrary},
    {"loadSystemLibraryByPath", loadSystemLibraryByPath},
};

}  // namespace

TEST(SystemLibrary, ComesFromTheSystemFolderWithItsFunctions) {
  const std::wstring system = systemFolder();
  ASSERT_FALSE(system.empty());
  for (const auto& way : loads) {
    SCOPED_TRACE(way.way);
    const HMODULE library = way.load(L"version.dll");
    ASSERT_NE(library, nullptr) << GetLastError();
    EXPECT_EQ(lowerCase(folderOf(moduleFile(library))), lowerCase(system));
    EXPECT_NE(
        libraryFunction<decltype(&GetFileVersionInfoSizeW)>(library, "GetFileVersionInfoSizeW"),
        nullptr);
    EXPECT_EQ(libraryFunction<decltype(&GetFileVersionInfoSizeW)>(library, "NoSuchFunction"),
              nullptr);
    FreeLibrary(library);
  }
}

TEST(SystemLibrary, BesideTheProgramIsNeverTaken) {
  // The usual search finds the planted DLL beside this program (and in the current folder, where
  // ctest starts it), so it is there to be taken.
  const HMODULE usual = LoadLibraryW(PLANTED_LIBRARY_NAME);
  ASSERT_NE(usual, nullptr) << "no " << PLANTED_LIBRARY_NAME << " beside the test program";
  EXPECT_EQ(lowerCase(folderOf(moduleFile(usual))), lowerCase(folderOf(moduleFile(nullptr))));
  FreeLibrary(usual);

  for (const auto& way : loads) {
    SCOPED_TRACE(way.way);
    const HMODULE library = way.load(PLANTED_LIBRARY_NAME);
    EXPECT_EQ(library, nullptr) << "taken from " << moduleFile(library);
    if (library) FreeLibrary(library);
  }
}
