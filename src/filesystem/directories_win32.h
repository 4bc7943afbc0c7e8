// The Windows listing's own rules, apart from the enumeration, so that they can be tried on any
// names. For the Windows files and their tests only.
#pragma once

#include <string>
#include <vector>

#include "filesystem/directories.h"

// An entry from the names that the wide enumeration gives: its long name and its short name
// (empty where the volume keeps none). The name for messages is the long name in Windows-1251
// (toWindows1251Text). The entry opens by its long name when that is exact in the code page
// `codePage` (toExactText), one name (none of the characters that Windows takes as a path, a
// drive or a stream, or forbids) and a name that Win32 keeps as it is (rewritesName), else by its
// short name under the same rules, else not at all.
DirectoryEntry toDirectoryEntry(const std::wstring& longName, const std::wstring& shortName,
                                bool isDirectory, unsigned codePage);

// toDirectoryEntry in the system's ANSI code page.
DirectoryEntry toDirectoryEntry(const std::wstring& longName, const std::wstring& shortName,
                                bool isDirectory);

// True when Win32 would open another name than `name`, a name that NTFS keeps and other systems
// make: it drops a dot or a blank at the end ("u2.v2c." opens u2.v2c), and it takes a name whose
// base (the part before the first dot, without the blanks at its end) is a device name, in any
// case and with any extension, for that device: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9,
// the digits ¹ ² ³ included.
bool rewritesName(const std::wstring& name);

// One entry as the wide enumeration gives it.
struct FoundEntry {
  std::wstring longName;
  std::wstring shortName;
  bool isDirectory;
};

// The entries in the order in which NTFS lists names (precedesInNameOrder), whatever order the
// enumeration gave, each made by toDirectoryEntry; with `keep`, only those that it keeps.
std::vector<DirectoryEntry> toSortedEntries(std::vector<FoundEntry> found,
                                            EntryFilter keep = nullptr);

// True when `a` comes before `b` in the order in which NTFS lists names: by UTF-16 code units
// with letters upper-cased. Names that differ in case only (a case-sensitive folder, a share)
// follow by their code units as they are, so that the order is the same on every volume.
bool precedesInNameOrder(const std::wstring& a, const std::wstring& b);
