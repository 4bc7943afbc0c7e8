// Directories beside the executable: their creation and the enumeration of their entries.
#pragma once

#include <string>
#include <vector>

// The path of the subdirectory `name` beside the executable named by `programPath` (with the
// platform's separators), when it was created or an entry of that name already exists; an empty
// string on every other failure. A plain file of that name counts as existing.
std::string ensureSubdirectory(const char* programPath, const std::string& name);

// Creates one directory with default security. True when it was created or an entry of that
// name already exists.
bool createDirectoryOrExisting(const std::string& path);

struct DirectoryEntry {
  std::string name;      // the entry's name as the enumeration spells it, without directory
  // The name by which the entry opens: `name`, unless the enumeration could not spell the name
  // in the code page (Windows), where it is the entry's short name, or empty when there is none.
  std::string openName;
  bool isDirectory;      // subdirectories and the entries "." and ".."
};

// The entries that match the search text (a directory, a separator and a wildcard pattern such
// as "*"). On Windows in the order the enumeration delivers them (sorted by name on NTFS); on
// POSIX sorted by name, byte by byte as strcmp compares. Empty when the directory is missing or
// cannot be read; an enumeration that stops early gives what it delivered so far.
std::vector<DirectoryEntry> findEntries(const std::string& searchText);

// True when `path`, with symbolic links followed, is a plain file: one whose opening and reading
// cannot wait for another process, as that of a FIFO waits for a writer. False for a missing
// entry, a directory, a FIFO or a device. The answer holds for the moment of asking.
bool isPlainFile(const std::string& path);
