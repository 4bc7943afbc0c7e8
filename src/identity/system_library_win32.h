// Libraries of the system's own, loaded at run time from the system folder alone. A library that
// the program's import table names is looked for beside the program first, unless it is one of
// those that Windows always takes from the system folder (KERNEL32 and msvcrt are, VERSION is
// not): a DLL of that name put beside the program, in a folder of downloads or on a share that
// users can write to, would run inside the program with its rights. For the Windows files only.
#pragma once

#include <windows.h>

// The system folder's library `name` (e.g. L"version.dll"), which the libraries it imports are
// looked for in first as well: never a file of that name beside the program, in the current
// folder or along PATH. Null when the system folder has none or it cannot be loaded; the caller
// frees the module (FreeLibrary).
HMODULE loadSystemLibrary(const wchar_t* name);

// loadSystemLibrary's way on a system that cannot be told to look in the system folder alone
// (Windows 7 without its update KB2533623): the library by the system folder's full path.
HMODULE loadSystemLibraryByPath(const wchar_t* name);

// The function `name` of `library` as the type `Function`, or null when it has none.
template <typename Function>
Function libraryFunction(HMODULE library, const char* name) {
  // Through a pointer to a function of no arguments, which GCC lets a cast take to any other.
  using AnyFunction = void (*)();
  return reinterpret_cast<Function>(reinterpret_cast<AnyFunction>(GetProcAddress(library, name)));
}
