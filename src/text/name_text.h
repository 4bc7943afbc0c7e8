// File names, paths and key ids as message text.
#pragma once

#include <string>

// `fileSystemText` (a path, a file name or a key id as the system gave it) as Windows-1251, the
// character set of every message; '?' for each character that Windows-1251 lacks and for each
// byte that is no character at all. On Windows the text is in the ANSI code page, and a full
// path comes out as the volume names it: each of its folders and files that exists by its long
// name, even where the program opens it by its short one, and the rest (a file not made yet) as
// it is. On POSIX it is converted from the locale's character set (UTF-8 under the C/POSIX
// locale, as the console assumes).
std::string toWindows1251Name(const std::string& fileSystemText);
