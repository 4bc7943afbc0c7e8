// Test support: another program that holds a file for a while, as an on-access virus scanner, the
// search indexer or a sync client holds a file that has just been written. It does not try to be
// a scanner: it opens one file, keeps it open, and closes it.
//
// Usage: hold_file [--write] [--nth N] FOLDER NAME-END SHARING MILLISECONDS [FILE]
//   Prints "watching" once it has started, then waits for an entry of FOLDER whose name ends in
//   NAME-END (letter case as given), the N-th such name that it sees (the first without --nth),
//   and holds that entry, or FILE when given, open for reading (for reading and writing with
//   --write) with SHARING ("none", "read" or "read-write"; never deletion) for MILLISECONDS,
//   trying the opening again while another handle's sharing keeps it out (the program under test
//   has the file open for writing between its writes). Prints "holding NAME" once it has the file
//   open, and "held NAME" when it has let go.
// Exit codes: 0 after the hold, 1 for a wrong usage, 2 when no such entry came or the file did
// not open within a minute.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD patienceMilliseconds = 60000;

bool endsWith(const std::string& name, const std::string& end) {
  return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// The names of the entries of `folder` that end in `end`.
std::vector<std::string> entriesEndingIn(const std::string& folder, const std::string& end) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (endsWith(found.cFileName, end)) names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

bool isAmong(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& known : names) {
    if (known == name) return true;
  }
  return false;
}

int usage() {
  std::fprintf(stderr,
               "usage: hold_file [--write] [--nth N] FOLDER NAME-END none|read|read-write "
               "MILLISECONDS [FILE]\n");
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  DWORD access = GENERIC_READ;
  std::size_t nth = 1;
  int first = 1;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
    if (std::strcmp(argv[first], "--write") == 0) {
      access = GENERIC_READ | GENERIC_WRITE;
    } else if (std::strcmp(argv[first], "--nth") == 0 && first + 1 < argc) {
      nth = std::strtoul(argv[++first], nullptr, 10);
      if (nth == 0) return usage();
    } else {
      return usage();
    }
  }
  const int given = argc - first;
  if (given != 4 && given != 5) return usage();
  const std::string folder = argv[first];
  const std::string end = argv[first + 1];
  const std::string sharingName = argv[first + 2];
  const DWORD sharing = sharingName == "none"         ? 0
                        : sharingName == "read"       ? FILE_SHARE_READ
                        : sharingName == "read-write" ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                      : MAXDWORD;
  if (sharing == MAXDWORD) return usage();
  const DWORD holdMilliseconds = std::strtoul(argv[first + 3], nullptr, 10);
  const char* const file = given == 5 ? argv[first + 4] : nullptr;
  std::printf("watching\n");
  std::fflush(stdout);

  // The program under test renames and rewrites its files within milliseconds: the watch does not
  // sleep between its looks, and looks again when the entry it saw is gone before it opened it.
  // Each name counts once, however long it stays; the N-th one, gone before it could be opened,
  // gives its place to the next new name.
  const DWORD start = GetTickCount();
  std::vector<std::string> seen;
  std::vector<std::string> gone;
  std::string name;
  HANDLE held = INVALID_HANDLE_VALUE;
  while (held == INVALID_HANDLE_VALUE) {
    if (GetTickCount() - start > patienceMilliseconds) return 2;
    Sleep(0);
    for (const std::string& entry : entriesEndingIn(folder, end)) {
      if (seen.size() < nth && !isAmong(seen, entry) && !isAmong(gone, entry)) {
        seen.push_back(entry);
      }
    }
    if (seen.size() < nth) continue;
    name = seen[nth - 1];
    const std::string path = file ? std::string(file) : folder + "\\" + name;
    held = CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    if (held == INVALID_HANDLE_VALUE && error == ERROR_FILE_NOT_FOUND && !file) {
      gone.push_back(name);
      seen.pop_back();
    } else if (held == INVALID_HANDLE_VALUE && error != ERROR_SHARING_VIOLATION &&
               error != ERROR_FILE_NOT_FOUND) {
      return 2;
    }
  }
  const std::string heldName = file ? std::string(file) : name;
  std::printf("holding %s\n", heldName.c_str());
  std::fflush(stdout);
  Sleep(holdMilliseconds);
  CloseHandle(held);
  std::printf("held %s\n", heldName.c_str());
  return 0;
}
