// Version information from the version resource of the running module.
#include "files/program_identity.h"

#include <windows.h>

#include <cstdio>
#include <vector>

std::string versionValue(std::string key) {
  std::string result;

  // The file that runs, not the program path the command line names.
  char modulePath[512];
  const DWORD pathLength = GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
  // A path cut to the buffer would name some other file, if any, and older systems leave it
  // without its terminating zero.
  if (pathLength == 0 || pathLength >= sizeof modulePath) return result;

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(modulePath, &ignored);
  if (size == 0) return result;
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(modulePath, 0, size, info.data())) return result;

  void* translation = nullptr;
  UINT translationSize = 0;
  if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &translation, &translationSize) ||
      translationSize < 2 * sizeof(WORD)) {
    return result;
  }
  const WORD* languageAndCodePage = static_cast<const WORD*>(translation);

  char name[512];
  const int length = std::snprintf(name, sizeof name, "\\StringFileInfo\\%04x%04x\\%s",
                                   languageAndCodePage[0], languageAndCodePage[1], key.c_str());
  // A cut name could name another value; a key that long names none.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof name) return result;

  void* value = nullptr;
  UINT valueLength = 0;
  if (VerQueryValueA(info.data(), name, &value, &valueLength) && value) {
    // The stored length counts the terminating zero; the text ends at the first zero byte.
    const char* text = static_cast<const char*>(value);
    std::size_t textLength = 0;
    while (textLength < valueLength && text[textLength] != '\0') ++textLength;
    result.assign(text, textLength);
  }
  return result;
}

std::string programFileOfBareName(const std::string&) {
  char modulePath[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
  // A cut path would name some other folder.
  if (length == 0 || length >= sizeof modulePath) return std::string();
  return std::string(modulePath, length);
}
