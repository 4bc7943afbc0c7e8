// Conversion of the program's Windows-1251 texts for the console.
#pragma once

#include <string>

// The console's form of a Windows-1251 text: the OEM code page on Windows (CharToOemA); on POSIX
// the terminal's character set (UTF-8 when the locale's codeset is UTF-8 or the locale is C/POSIX,
// otherwise that codeset through iconv). At most the first 64,999 bytes are converted. Shares one
// conversion buffer between calls, so it is not reentrant. On POSIX every call reads the current
// locale, which the program sets from the environment (setlocale(LC_ALL, "")) at start.
std::string toConsoleText(const char* text);

// The platform's half of toConsoleText: the console's form of the zero-terminated Windows-1251
// text in `buffer`, which it may convert in place.
std::string convertForConsole(char* buffer);
