#include "filesystem/file_lists.h"

#include "filesystem/directories.h"
#include "filesystem/path_rules.h"

#include <cstring>
#include <utility>

namespace {

std::string withTrailingSeparator(std::string directory) {
  if (!directory.empty() && !isPathSeparator(directory.back())) directory += pathSeparator();
  return directory;
}

std::string timeStamp(const std::tm& localTime) {
  char stamp[40];
  // strftime leaves the buffer undefined when it returns 0; no name gets a stamp of garbage.
  if (std::strftime(stamp, sizeof stamp, "_%y%m%d-%H%M%S", &localTime) == 0) stamp[0] = '\0';
  return stamp;
}

}  // namespace

FileList listFiles(std::string directory, std::string pattern, EntryFilter keep) {
  directory = withTrailingSeparator(std::move(directory));
  // Only the search text gets the platform's separators; the listed paths keep the directory as
  // the caller wrote it.
  const DirectoryListing listing = findEntries(toBackslashes(directory) + pattern, keep);
  FileList list;
  list.error = listing.error;
  list.files.reserve(listing.entries.size());
  for (const DirectoryEntry& entry : listing.entries) {
    if (entry.isDirectory) continue;
    list.files.push_back({entry.isOpenable ? directory + entry.openName : "", entry.name,
                          entry.isOpenable, entry.isKnownPlainFile});
  }
  return list;
}

bool isUsableKeyId(const std::string& keyId) {
  const std::size_t longestKeyId = 64;
  if (keyId.empty() || keyId.size() > longestKeyId) return false;
  if (keyId.back() == '.' || keyId.back() == ' ') return false;
  for (const char c : keyId) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Beyond ASCII a name depends on the code page: the same id would name other files on
    // another system, or none.
    if (byte < 0x20 || byte > 0x7E) return false;
    if (std::strchr("<>:\"/\\|?*", c) != nullptr) return false;
  }
  return true;
}

std::string snapshotFileName(std::string directory, std::string id, const char* extension) {
  const std::time_t now = std::time(nullptr);
  // A clock that cannot be read or converted (Windows' localtime refuses times before 1970) still
  // gives a name: a valid date, 1 January 1900, since the Windows C runtime's strftime rejects
  // out-of-range fields.
  std::tm localTime = {};
  localTime.tm_mday = 1;
  if (now != static_cast<std::time_t>(-1)) {
    if (const std::tm* converted = std::localtime(&now)) localTime = *converted;
  }
  return snapshotFileName(std::move(directory), std::move(id), extension, localTime);
}

std::string snapshotFileName(std::string directory, std::string id, const char* extension,
                             const std::tm& localTime) {
  return toBackslashes(withTrailingSeparator(std::move(directory)) + id + timeStamp(localTime) +
                       (extension ? extension : ""));
}

std::string fileNameOf(std::string path) {
  const PathParts parts = splitPath(path);
  return joinPath({"", "", parts.fileName, parts.extension});
}
