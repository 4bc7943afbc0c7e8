// On Windows the ANSI file calls give names in the ANSI code page, Windows-1251 on the systems
// this program speaks to: nothing to convert for messages. The conversions between the wide calls
// and that code page live here too.
#include "files/name_text.h"
#include "files/name_text_win32.h"

#include <windows.h>

std::string toWindows1251Name(const std::string& fileSystemText) { return fileSystemText; }

std::string toAnsiSpelling(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int wideLength = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string ansi(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), length, nullptr, nullptr);
  return ansi;
}

bool toExactAnsi(const std::wstring& wide, std::string& ansi) {
  if (wide.empty()) {
    ansi.clear();
    return true;
  }
  // Without WC_NO_BEST_FIT_CHARS the system writes a look-alike and does not count it as a
  // default character: only with the flag does usedDefault tell every inexact character.
  const int wideLength = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                         nullptr, 0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return false;
  std::string exact(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, exact.data(), length,
                      nullptr, &usedDefault);
  if (usedDefault) return false;
  ansi = exact;
  return true;
}

std::wstring fromAnsi(const std::string& ansi) {
  if (ansi.empty()) return std::wstring();
  const int ansiLength = static_cast<int>(ansi.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), ansiLength, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), ansiLength, wide.data(), length);
  return wide;
}
