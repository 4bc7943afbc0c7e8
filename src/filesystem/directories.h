// Directories: a folder's subdirectories made sure of, and the enumeration of entries.
#pragma once

#include <string>
#include <vector>

#include "filesystem/system_error.h"

// The path of the subdirectory `name` in `folder` (placed as pathBesideExecutable places it, with
// the platform's separators), when it was created or an entry of that name already exists; an
// empty string on every other failure. Any entry of that name counts as existing, a plain file
// too: whether it serves as a folder is the caller's to ask (folderAccess).
std::string ensureSubdirectory(const char* folder, const std::string& name);

// Creates one directory with default security. True when it was created or an entry of that
// name already exists.
bool createDirectoryOrExisting(const std::string& path);

// Whether the entry at `path` (links followed) is a folder whose entries can be listed; `cause`
// says why not for an unreadable one (what the system said), and is of kind none otherwise.
enum class FolderAccess {
  listable,
  notAFolder,  // a plain file or anything else that is no folder
  unreadable,  // a folder that cannot be listed (no permission), or nothing to be found there
};
FolderAccess folderAccess(const std::string& path, SystemError& cause);

struct DirectoryEntry {
  // The entry's name for messages, without directory, in Windows-1251 (toWindows1251Name on
  // POSIX; on Windows made once from the name that the file system holds, '?' for each
  // character that Windows-1251 lacks).
  std::string name;
  // The name that opens this entry and no other: the entry's own name where the code page holds
  // it exactly and Win32 keeps it as it is, else (Windows) its short name; empty when the entry
  // cannot be opened.
  std::string openName;
  bool isDirectory;  // subdirectories and the entries "." and ".."
  // False when no name of the entry can be spelt exactly as one name in the code page that Win32
  // keeps as it is (Windows: a name beyond the code page, one ending in a dot or a blank, or a
  // device name such as "con.v2c", on a volume or for a name without a short name); the entry
  // cannot be opened.
  bool isOpenable;
  // True when the listing itself tells that the entry is a plain file (POSIX: readdir's type), so
  // that nobody need ask the file system again; false when it does not tell (a link, a file
  // system that reports no types, Windows) or the entry is something else.
  bool isKnownPlainFile;
};

// What a listing of a directory delivered, and whether that is every entry.
struct DirectoryListing {
  std::vector<DirectoryEntry> entries;
  // What cut the listing short: the system's error at the opening of the directory or at the
  // reading of its entries (a failing medium, a network share that went away, no permission);
  // `entries` then holds those delivered before it. Of kind none when the listing is complete.
  SystemError error;
  bool isComplete() const { return error.kind == SystemError::Kind::none; }
};

// Whether a listing keeps an entry, asked with the entry's open name (DirectoryEntry::openName).
using EntryFilter = bool (*)(const std::string& openName);

// The entries that match the search text (a directory, a separator and a wildcard pattern such
// as "*"), sorted by name: on Windows as NTFS orders names (ignoring the case of letters, by
// their UTF-16 code units), whatever order the volume lists them in; on POSIX byte by byte as
// strcmp compares. With `keep`, only the entries that it keeps; on POSIX the others cost no copy,
// no conversion and no place in the sort, so that a folder of many files that are not asked for
// is listed for little more than the system's own reading of it. A directory that is missing or
// cannot be opened gives no entries and the error; a complete listing of an empty directory gives
// no entries and no error, also where the system lists neither "." nor ".." and answers that no
// file was found (some shares).
DirectoryListing findEntries(const std::string& searchText, EntryFilter keep = nullptr);

// True when `path`, with symbolic links followed, is a plain file: one whose opening and reading
// cannot wait for another process, as that of a FIFO waits for a writer. False for a missing
// entry, a directory, a FIFO or a device. The answer holds for the moment of asking.
bool isPlainFile(const std::string& path);

// True when `folder` lies on a file system that a program runs in user space (Linux: FUSE, such
// as rclone's, smbnetfs's or sshfs's mounts of a network share), which passes a lock to other
// computers and a flush to the server's disk only as far as that program does. False for every
// other file system, and where the system does not say; always false on Windows, whose own
// network client passes both to the server (directories_win32.cpp says what that leaves out).
bool isUserSpaceFileSystem(const std::string& folder);
