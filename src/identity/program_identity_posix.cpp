// The program's folder, found through the file system and the kernel's /proc/self/exe, and
// version information where the platform has no version resource: the values that the build
// generates into version.h, the same ones the Windows resource is made from.
#include "identity/program_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <vector>

#include "version.h"

namespace {

struct VersionEntry {
  const char* key;
  const char* value;
};

const VersionEntry versionEntries[] = {
    {"ProductVersion", KEYFRESHEN_PRODUCT_VERSION},
    {"CompanyName", KEYFRESHEN_COMPANY_NAME},
    {"FileDescription", KEYFRESHEN_FILE_DESCRIPTION},
    {"ProductName", KEYFRESHEN_PRODUCT_NAME},
    {"InternalName", KEYFRESHEN_PRODUCT_NAME},
};

// Windows looks up version values without regard to the case of ASCII letters; so does this
// stand-in, so that both builds answer every key alike.
bool sameKey(const std::string& a, const char* b) {
  const std::string other = b;
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string versionValue(std::string key) {
  for (const VersionEntry& entry : versionEntries) {
    if (sameKey(key, entry.key)) return entry.value;
  }
  return std::string();
}

std::vector<std::string> bareNameFolders() {
  std::vector<std::string> folders;
  const char* searchPath = std::getenv("PATH");
  if (!searchPath) return folders;
  const std::string entries = searchPath;
  std::size_t start = 0;
  while (start <= entries.size()) {
    std::size_t end = entries.find(':', start);
    if (end == std::string::npos) end = entries.size();
    // An empty entry stands for the current directory, as it does for the shell.
    folders.push_back(end == start ? "." : entries.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

std::string resolvedFolder(const std::string& folder) {
  // realpath, not text: in "link/.." the kernel follows the link before it climbs, and so must
  // every path that is to lie beside the file it ran.
  char* resolved = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (!resolved) return std::string();
  std::string result = resolved;
  std::free(resolved);
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

namespace {

// The file that the kernel runs; /proc/self/exe stays that file even when its name has gone.
const char runningFileLink[] = "/proc/self/exe";

}  // namespace

bool isRunningProgramFile(const std::string& path) {
  struct stat candidate;
  // stat follows a symbolic link: a link to the program names the program.
  if (stat(path.c_str(), &candidate) != 0 || !S_ISREG(candidate.st_mode)) return false;
  struct stat running;
  if (stat(runningFileLink, &running) != 0) return access(path.c_str(), X_OK) == 0;
  return candidate.st_dev == running.st_dev && candidate.st_ino == running.st_ino;
}

std::string runningProgramFolder() {
  std::vector<char> target(PATH_MAX + 1);
  const ssize_t length = readlink(runningFileLink, target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::string();
  const std::string file(target.data(), static_cast<std::size_t>(length));
  const std::size_t slash = file.find_last_of('/');
  if (file[0] != '/' || slash == std::string::npos) return std::string();
  return file.substr(0, slash + 1);
}
