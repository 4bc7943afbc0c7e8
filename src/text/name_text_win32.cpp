// Names on Windows: the program holds paths in the ANSI code page, which opens them, and speaks
// in Windows-1251, whatever the code page of the system; a name goes from one to the other through
// the wide form that the file system holds, never as bytes of one code page read as the other's.
#include "text/name_text.h"
#include "text/name_text_win32.h"
#include "text/windows1251_win32.h"

#include <windows.h>

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// GetLongPathNameW: `path` with each of its existing folders and files by its long name. False
// when a part of it does not exist or cannot be looked at.
bool longPathName(const std::wstring& path, std::wstring& longPath) {
  std::wstring result(MAX_PATH, L'\0');
  DWORD length = GetLongPathNameW(path.c_str(), result.data(), static_cast<DWORD>(result.size()));
  if (length >= result.size()) {
    // Too small: the answer is the size needed, its terminating zero included.
    result.resize(length);
    length = GetLongPathNameW(path.c_str(), result.data(), static_cast<DWORD>(result.size()));
  }
  if (length == 0 || length >= result.size()) return false;
  result.resize(length);
  longPath = result;
  return true;
}

// `path` as the volume names it: the longest part of it that exists by its long names, the rest
// (a file not made yet, a folder that is gone) as it is. A path that is not full stays as it is,
// since a current folder would decide what it names.
std::wstring toLongPath(const std::wstring& path) {
  if (!isFullPath(path)) return path;
  std::size_t end = path.size();
  std::wstring longPart;
  while (!longPathName(path.substr(0, end), longPart)) {
    // Up to the separator before the last part; a root that does not answer ends the search.
    if (end < 2) return path;
    const std::size_t separator = path.find_last_of(L"\\/", end - 2);
    if (separator == std::wstring::npos) return path;
    end = separator + 1;
  }
  return longPart + path.substr(end);
}

}  // namespace

bool isFullPath(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && isSeparator(path[2])) ||
         (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]));
}

std::string toWindows1251Name(const std::string& fileSystemText) {
  return toWindows1251Text(toLongPath(fromAnsi(fileSystemText)));
}

std::string toWindows1251Text(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  // Without best fit: a look-alike would name another file ("Jose" for "José") or another
  // path (a backslash for the fullwidth one), where '?' can be no part of a Windows name.
  const int wideLength = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(windows1251, WC_NO_BEST_FIT_CHARS, wide.data(),
                                         wideLength, nullptr, 0, "?", nullptr);
  if (length <= 0) return std::string(wide.size(), '?');
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(windows1251, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, text.data(),
                      length, "?", nullptr);
  return text;
}

bool toExactText(const std::wstring& wide, unsigned codePage, std::string& text) {
  if (wide.empty()) {
    text.clear();
    return true;
  }
  // Converted without flags and back: UTF-8 (65001), UTF-7 and the ISO-2022, GB18030 and ISCII
  // code pages refuse WC_NO_BEST_FIT_CHARS and the used-default answer, so a check built on them
  // failed for every name on a system whose code page is UTF-8. The way back is the one that the
  // ANSI calls take, so a text that comes back as `wide` opens what `wide` names, on every code
  // page; a look-alike, a '?' or an unpaired surrogate (U+FFFD in UTF-8) does not come back.
  const int wideLength = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(codePage, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  std::string converted(static_cast<std::size_t>(length), '\0');
  if (WideCharToMultiByte(codePage, 0, wide.data(), wideLength, converted.data(), length, nullptr,
                          nullptr) != length) {
    return false;
  }
  if (fromText(converted, codePage) != wide) return false;
  text = converted;
  return true;
}

bool toExactAnsi(const std::wstring& wide, std::string& ansi) {
  return toExactText(wide, GetACP(), ansi);
}

std::wstring fromText(const std::string& text, unsigned codePage) {
  if (text.empty()) return std::wstring();
  const int textLength = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, 0, text.data(), textLength, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), textLength, wide.data(), length);
  return wide;
}

std::wstring fromAnsi(const std::string& ansi) { return fromText(ansi, CP_ACP); }
