// The Windows listing's own rules, apart from the enumeration, so that they can be tried on any
// names. For the Windows files and their tests only.
#pragma once

#include <string>

#include "files/directories.h"

// An entry from the names that the wide enumeration gives: its long name and its short name
// (empty where the volume keeps none). The name for messages is the long name as the ANSI calls
// spell it; the entry opens by its long name when that is exact in the ANSI code page and one
// name (none of the characters that Windows takes as a path, a drive or a stream, or forbids),
// else by its short name under the same rule, else not at all.
DirectoryEntry toDirectoryEntry(const std::wstring& longName, const std::wstring& shortName,
                                bool isDirectory);

// True when `a` comes before `b` in the order in which NTFS lists names: by UTF-16 code units
// with letters upper-cased. Names that differ in case only (a case-sensitive folder, a share)
// follow by their code units as they are, so that the order is the same on every volume.
bool precedesInNameOrder(const std::wstring& a, const std::wstring& b);
