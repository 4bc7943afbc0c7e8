// Test support: a DLL that someone has put beside a program under the name of a system library
// (VERSION.dll), as a file waits in a folder of downloads or on a share that users can write to.
// It does not try to stand in for the library: its start-up code leaves a mark, a file named by
// PLANTED_LIBRARY_MARK, and its version functions find nothing, so that a program that took them
// from here would show no version of its own.
#define WIN32_LEAN_AND_MEAN  // keeps out winver.h, whose declarations these definitions replace
#include <windows.h>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t mark[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"PLANTED_LIBRARY_MARK", mark, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  const HANDLE file =
      CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return TRUE;
  const char text[] = "loaded\r\n";
  DWORD written = 0;
  WriteFile(file, text, sizeof text - 1, &written, nullptr);
  CloseHandle(file);
  return TRUE;
}

__declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR, LPDWORD handle) {
  if (handle) *handle = 0;
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return 0;
}

__declspec(dllexport) BOOL WINAPI GetFileVersionInfoW(LPCWSTR, DWORD, DWORD, LPVOID) {
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return FALSE;
}

__declspec(dllexport) BOOL WINAPI VerQueryValueW(LPCVOID, LPCWSTR, LPVOID* value, PUINT length) {
  if (value) *value = nullptr;
  if (length) *length = 0;
  return FALSE;
}

}  // extern "C"
