// The console's bytes on Windows, for a standard output that goes to a file or a pipe: the code
// page that the console reads bytes in.
#include "text/console_text.h"
#include "text/windows1251_win32.h"

#include <windows.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

std::string asciiOnly(const char* text) {
  std::string result = text;
  for (char& c : result) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return result;
}

// The console's output code page (as `chcp` sets it), which is what a console shows bytes in and
// what scripts that read the output expect; a program without a console, started by a service,
// say, has none and takes the OEM code page. 866 on a Russian Windows either way.
UINT consoleCodePage() {
  const UINT codePage = GetConsoleOutputCP();
  return codePage != 0 ? codePage : GetOEMCP();
}

}  // namespace

void takeUsersCharacterSet() { std::setlocale(LC_CTYPE, ""); }

std::string convertForConsole(char* buffer) {
  const int length = static_cast<int>(std::strlen(buffer));
  if (length == 0) return std::string();
  // Through UTF-16: the text is always Windows-1251, whatever the system's ANSI code page.
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(windows1251, 0, buffer, length, wide.data(), length) == 0) {
    return asciiOnly(buffer);
  }
  const UINT codePage = consoleCodePage();
  // '?' for a character that the code page lacks, never a look-alike ("A" for "А", "<" for
  // "«"), which would make a Russian word read as another one. UTF-8 and the few code pages that
  // take no such flags refuse them; they are asked again without.
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  const char* substitute = "?";
  int size = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, substitute,
                                 nullptr);
  if (size == 0) {
    flags = 0;
    substitute = nullptr;
    size = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  }
  // A code page that the system cannot convert to: the ASCII characters stay, every other
  // character becomes '?', so that the line and its end still reach the console.
  if (size == 0) return asciiOnly(buffer);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), length, text.data(), size, substitute, nullptr);
  return text;
}
