// Test support: runs a program with a console of its own and this program's standard handles,
// and ends with the program's exit code. ctest gives the Windows test programs pipes and, under
// wine, no console, while the tests of the console's way of output need one to write to and read
// back from. The console has no window (CREATE_NO_WINDOW); it is not meant for anyone to see.
// Usage: with_console PROGRAM [ARGUMENTS...]
#include <windows.h>

#include <cstdio>
#include <initializer_list>

namespace {

// The command line after its first word, exactly as it was given.
char* afterFirstWord(char* commandLine) {
  char* p = commandLine;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

}  // namespace

int main() {
  char* command = afterFirstWord(GetCommandLineA());
  if (!*command) {
    std::fprintf(stderr, "usage: with_console PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "with_console: cannot start %s (error %lu)\n", command, GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}
