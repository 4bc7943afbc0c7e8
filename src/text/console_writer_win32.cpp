// The console way on Windows: UTF-16 to the console itself, which shows Cyrillic on a system of
// any language, where bytes would be read in a code page that depends on the system's language.
#include "text/console_writer.h"
#include "text/windows1251_win32.h"

#include <windows.h>

bool standardOutputTakesCharacters() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool writeCharactersToConsole(const char* windows1251Text, std::size_t length) {
  // Each line end goes as CR LF, as the C library's text mode has always sent it: a console
  // whose mode leaves out the automatic return would start the next line where this one ended.
  char withCrLf[2048];
  wchar_t wide[2048];
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  std::size_t done = 0;
  while (done < length) {
    int count = 0;
    while (done < length && count < static_cast<int>(sizeof withCrLf) - 1) {
      if (windows1251Text[done] == '\n') withCrLf[count++] = '\r';
      withCrLf[count++] = windows1251Text[done++];
    }
    // One byte, one UTF-16 unit: every character of Windows-1251 lies in the basic plane.
    const int wideCount = MultiByteToWideChar(windows1251, 0, withCrLf, count, wide, count);
    if (wideCount == 0) return false;
    for (int written = 0; written < wideCount;) {
      DWORD now = 0;
      if (!WriteConsoleW(console, wide + written, static_cast<DWORD>(wideCount - written), &now,
                         nullptr) ||
          now == 0) {
        return false;
      }
      written += static_cast<int>(now);
    }
  }
  return true;
}
