// Test support: another program that holds a file for a while, as an on-access virus scanner, the
// search indexer or a sync client holds a file that has just been written. It does not try to be
// a scanner: it opens one file for reading, keeps it open, and closes it.
//
// Usage: hold_file FOLDER NAME-END SHARING MILLISECONDS [FILE]
//   Prints "watching" once it has started, then waits for an entry of FOLDER whose name ends in
//   NAME-END (letter case as given), and holds that entry, or FILE when given, open for reading
//   with SHARING ("none", "read" or "read-write"; never deletion) for MILLISECONDS, trying the
//   opening again while another handle's sharing keeps it out (the program under test has the
//   file open for writing between its writes). Prints "held NAME" when it has let go.
// Exit codes: 0 after the hold, 1 for a wrong usage, 2 when no such entry came or the file did
// not open within a minute.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr DWORD patienceMilliseconds = 60000;

bool endsWith(const std::string& name, const std::string& end) {
  return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// The name of the first entry of `folder` whose name ends in `end`; empty when there is none.
std::string entryEndingIn(const std::string& folder, const std::string& end) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return "";
  std::string name;
  do {
    if (endsWith(found.cFileName, end)) name = found.cFileName;
  } while (name.empty() && FindNextFileA(search, &found));
  FindClose(search);
  return name;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr,
                 "usage: hold_file FOLDER NAME-END none|read|read-write MILLISECONDS [FILE]\n");
    return 1;
  }
  const std::string folder = argv[1];
  const std::string end = argv[2];
  const std::string sharingName = argv[3];
  const DWORD sharing = sharingName == "none"         ? 0
                        : sharingName == "read"       ? FILE_SHARE_READ
                        : sharingName == "read-write" ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                      : MAXDWORD;
  if (sharing == MAXDWORD) return 1;
  const DWORD holdMilliseconds = std::strtoul(argv[4], nullptr, 10);
  std::printf("watching\n");
  std::fflush(stdout);

  // The program under test renames and rewrites its files within milliseconds: the watch does not
  // sleep between its looks, and looks again when the entry it saw is gone before it opened it.
  const DWORD start = GetTickCount();
  std::string name;
  HANDLE file = INVALID_HANDLE_VALUE;
  while (file == INVALID_HANDLE_VALUE) {
    if (GetTickCount() - start > patienceMilliseconds) return 2;
    Sleep(0);
    name = entryEndingIn(folder, end);
    if (name.empty()) continue;
    const std::string path = argc == 6 ? std::string(argv[5]) : folder + "\\" + name;
    file = CreateFileA(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    if (file == INVALID_HANDLE_VALUE && error != ERROR_SHARING_VIOLATION &&
        error != ERROR_FILE_NOT_FOUND) {
      return 2;
    }
  }
  Sleep(holdMilliseconds);
  CloseHandle(file);
  std::printf("held %s\n", argc == 6 ? argv[5] : name.c_str());
  return 0;
}
