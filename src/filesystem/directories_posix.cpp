// POSIX directories: mkdir, and readdir with fnmatch standing in for the wildcard enumeration
// that Windows does in one call; the entries come sorted by name.
#include "filesystem/directories.h"

#include <dirent.h>
#include <errno.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "filesystem/system_error.h"
#include "text/name_text.h"

bool createDirectoryOrExisting(const std::string& path) {
  // EEXIST covers a plain file of that name too, as ERROR_ALREADY_EXISTS does on Windows.
  return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

// stat, not lstat: a symbolic link counts as what it points to, so a link to a file is a file. A
// link that points nowhere cannot be followed and is no directory either. Where readdir reports
// the entry's type, only links need that stat: one system call fewer for each file of a large
// folder. A file system that reports no type gets the stat.
bool isDirectoryEntry(const std::string& directory, const dirent& entry) {
  if (std::strcmp(entry.d_name, ".") == 0 || std::strcmp(entry.d_name, "..") == 0) return true;
  switch (entry.d_type) {
    case DT_DIR: return true;
    case DT_LNK:
    case DT_UNKNOWN: break;
    default: return false;
  }
  struct stat status;
  return stat((directory + entry.d_name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

DirectoryListing findEntries(const std::string& searchText, EntryFilter keep) {
  DirectoryListing listing;
  const std::size_t nameStart = searchText.find_last_of('/') + 1;  // npos + 1 is 0
  const std::string directory = searchText.substr(0, nameStart);
  const std::string pattern = searchText.substr(nameStart);

  // A failed closedir is no failure of the listing: every entry was read by then.
  const std::unique_ptr<DIR, DirectoryCloser> reader(
      opendir(directory.empty() ? "." : directory.c_str()));
  if (!reader) {
    listing.error = lastSystemError();
    return listing;
  }
  // Without FNM_PERIOD a leading period is matched like any character: "*" lists ".hidden",
  // as Windows does. "*" so matches every name, and is not handed to fnmatch, which would
  // widen each name to wide characters first.
  const bool matchesEveryName = pattern == "*";
  std::vector<DirectoryEntry> entries;
  // The name that the filter is asked about, one text for all the entries.
  std::string openName;
  for (;;) {
    // readdir answers null at the end and on an error alike (a failing medium, a share that went
    // away); only errno tells them apart, and only when nothing else set it since it was cleared.
    errno = 0;
    const dirent* entry = readdir(reader.get());
    if (entry == nullptr) {
      if (errno != 0) listing.error = lastSystemError();
      break;
    }
    if (!matchesEveryName && fnmatch(pattern.c_str(), entry->d_name, 0) != 0) continue;
    if (keep) {
      openName.assign(entry->d_name);
      if (!keep(openName)) continue;
    }
    // Every name opens its own entry: the bytes that the listing gives are the bytes that open it.
    entries.push_back(
        {"", entry->d_name, isDirectoryEntry(directory, *entry), true, entry->d_type == DT_REG});
  }
  // readdir delivers names in the file system's own order (a hash order on ext4), which would
  // install a vendor's batch of sequential updates out of order. Sorted by bytes, as strcmp
  // compares, the batch goes in as a Windows user sees it listed. The sort moves pointers and
  // each entry moves once, into its place: in a folder of thousands of files, moving whole
  // entries about cost as much as comparing their names.
  std::vector<DirectoryEntry*> order;
  order.reserve(entries.size());
  for (DirectoryEntry& entry : entries) order.push_back(&entry);
  std::sort(order.begin(), order.end(), [](const DirectoryEntry* a, const DirectoryEntry* b) {
    return a->openName < b->openName;
  });
  listing.entries.reserve(entries.size());
  for (DirectoryEntry* entry : order) {
    listing.entries.push_back(std::move(*entry));
    listing.entries.back().name = toWindows1251Name(listing.entries.back().openName);
  }
  return listing;
}

bool isPlainFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

FolderAccess folderAccess(const std::string& path, SystemError& cause) {
  cause = SystemError();
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    cause = lastSystemError();
    return FolderAccess::unreadable;
  }
  if (!S_ISDIR(status.st_mode)) return FolderAccess::notAFolder;
  const std::unique_ptr<DIR, DirectoryCloser> reader(opendir(path.c_str()));
  if (!reader) {
    cause = lastSystemError();
    return FolderAccess::unreadable;
  }
  return FolderAccess::listable;
}

// FUSE's mark in statfs, the same for a mount of a network share (fuse) and one of a local block
// device (fuseblk, ntfs-3g): both pass locks and flushes through the program that serves them.
// Linux's own clients (NFS, CIFS) have marks of their own and pass both to the server.
bool isUserSpaceFileSystem(const std::string& folder) {
  constexpr unsigned long fuseSuperMagic = 0x65735546;
  struct statfs fileSystem;
  return statfs(folder.c_str(), &fileSystem) == 0 &&
         static_cast<unsigned long>(fileSystem.f_type) == fuseSuperMagic;
}
