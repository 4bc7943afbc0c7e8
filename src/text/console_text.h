// Conversion of the program's Windows-1251 texts for the console.
#pragma once

#include <string>

// The bytes that the console shows a Windows-1251 text by. On Windows: the console's output code
// page, or the OEM code page for a program without a console (866 on a Russian Windows), with '?'
// for each character that the code page lacks. On POSIX the terminal's character set (UTF-8 when
// the locale's codeset is UTF-8 or the locale is C/POSIX, otherwise that codeset through iconv).
// At most the first 64,999 bytes are converted. Shares one conversion buffer between calls, so it
// is not reentrant. On POSIX every call reads the current locale, which the program takes from the
// environment at start (takeUsersCharacterSet). ConsoleWriter uses it for standard output that is
// not a console that takes characters.
std::string toConsoleText(const char* text);

// Takes the character set of the console's text from the user's locale, as setlocale(LC_CTYPE, "")
// does, once at the program's start. Only that category is taken: the program formats no number,
// date or message by the locale. On Windows it is the C library's alone; the console's code page
// comes from the console.
void takeUsersCharacterSet();

// The platform's half of toConsoleText: the console's form of the zero-terminated Windows-1251
// text in `buffer`, which it may convert in place. The form may be longer than the text (UTF-8).
std::string convertForConsole(char* buffer);
