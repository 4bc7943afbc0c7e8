// Test support: a program that imports VERSION.dll as a program linked with its import library
// does, so that a test can show that a DLL planted beside such a program is loaded under the
// settings it runs with: a test that sees no planted DLL loaded into keyfreshen then means that
// keyfreshen passed it over, not that the planting failed. It does nothing else.
// Prints the size of its own version information (0: none).
#include <windows.h>

#include <cstdio>

int main() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 2;
  DWORD ignored = 0;
  std::printf("%lu\n", static_cast<unsigned long>(GetFileVersionInfoSizeW(path, &ignored)));
  return 0;
}
