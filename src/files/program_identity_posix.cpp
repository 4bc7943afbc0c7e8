// Version information where the platform has no version resource: the values that the build
// generates into version.h, the same ones the Windows resource is made from.
#include "files/program_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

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

std::string programFileOfBareName(const std::string& name) {
  const char* searchPath = std::getenv("PATH");
  if (!searchPath) return std::string();
  const std::string entries = searchPath;
  std::size_t start = 0;
  while (start <= entries.size()) {
    std::size_t end = entries.find(':', start);
    if (end == std::string::npos) end = entries.size();
    // An empty entry stands for the current directory, as it does for the shell.
    const std::string directory = end == start ? "." : entries.substr(start, end - start);
    const std::string candidate = directory + "/" + name;
    struct stat status;
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return std::string();
}
