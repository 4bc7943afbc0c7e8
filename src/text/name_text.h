// File names, paths and key ids as message text.
#pragma once

#include <string>

// `fileSystemText` (a path, a file name or a key id as the system gave it) as Windows-1251, the
// character set of every message; '?' for each character that Windows-1251 lacks and for each
// byte that is no character at all. On Windows the ANSI calls already give Windows-1251 and the
// text comes back unchanged; on POSIX it is converted from the locale's character set (UTF-8
// under the C/POSIX locale, as the console assumes).
std::string toWindows1251Name(const std::string& fileSystemText);
