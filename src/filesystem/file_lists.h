// The update files in a directory, the name of a new C2V file, and the name of a listed file.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "filesystem/system_error.h"
#include "filesystem/directories.h"

// One listed file: the path to open it by, and its name for messages.
struct ListedFile {
  // `directory`, a separator unless it ends with one, and the name that opens this file and no
  // other; empty when the file cannot be opened (isOpenable).
  std::string path;
  // The file's name for messages only, in Windows-1251: '?' for each character that
  // Windows-1251 lacks.
  std::string name;
  // False when the file has no name that the program can open it by (Windows: a name beyond the
  // code page, or one that Win32 would take for another, on a volume without short names).
  bool isOpenable;
  // True when the listing told that the file is a plain file; else isPlainFile tells.
  bool isKnownPlainFile;
};

// The files of a listing, and whether the listing was complete.
struct FileList {
  std::vector<ListedFile> files;
  // What cut the listing short (findEntries): `files` then holds those of the entries delivered
  // before it. Of kind none when every entry was listed.
  SystemError error;
  bool isComplete() const { return error.kind == SystemError::Kind::none; }
};

// The entries of `directory` that match `pattern` ("*" matches every name, hidden files
// included), are not directories and, with `keep`, are kept by it (asked with the name that
// opens the file, findEntries), in the order of findEntries: sorted by name, on Windows as NTFS
// orders names, on POSIX byte by byte. No files for a directory that is empty, missing or cannot
// be listed; the error tells the last two apart from the first. Subdirectories are not entered.
FileList listFiles(std::string directory, std::string pattern, EntryFilter keep = nullptr);

// `directory`, a separator (unless it already ends with one), `id`, the local time now as
// "_yymmdd-HHMMSS", and `extension`; forward slashes, the id's included, become the platform's
// separator. The name is not checked here: an id that the file system forbids gives a name that
// cannot be opened, which is why the caller asks isUsableKeyId first.
std::string snapshotFileName(std::string directory, std::string id, const char* extension);

// True when a key id can stand in a C2V file's name on every platform, so that the file lands
// inside "C2V" and can be created there: 1 to 64 characters of printable ASCII (a real key id is
// a decimal number of at most 20 digits), none of < > : " / \ | ? * (which Windows forbids in a
// name or takes as a path or a stream), and no dot or blank at the end (which Windows drops).
bool isUsableKeyId(const std::string& keyId);

// The same, stamped with the given local time instead of the clock's.
std::string snapshotFileName(std::string directory, std::string id, const char* extension,
                             const std::tm& localTime);

// The file name and extension of `path`, without drive and directory; empty when the path ends
// with a separator.
std::string fileNameOf(std::string path);
