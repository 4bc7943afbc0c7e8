// Libraries of the system's own, from the system folder alone.
#include "identity/system_library_win32.h"

#include <string>

HMODULE loadSystemLibrary(const wchar_t* name) {
  // The search flags came with the update that brought AddDllDirectory, whose presence is the
  // documented sign that the system knows them; a system without it refuses the flags.
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel && GetProcAddress(kernel, "AddDllDirectory")) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  return loadSystemLibraryByPath(name);
}

HMODULE loadSystemLibraryByPath(const wchar_t* name) {
  // The size asked for counts the terminating zero; the answer then counts without it.
  const UINT size = GetSystemDirectoryW(nullptr, 0);
  if (size == 0) return nullptr;
  std::wstring path(size, L'\0');
  const UINT length = GetSystemDirectoryW(path.data(), size);
  if (length == 0 || length >= size) return nullptr;
  path.resize(length);
  if (path.back() != L'\\') path += L'\\';
  path += name;
  // By a full path the loader would still look for the library's own imports beside the program
  // first; this flag makes it look in the library's folder, the system folder, first.
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
