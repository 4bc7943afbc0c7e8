// Names between the wide calls, which give a name as the file system holds it, the ANSI code page,
// in which the program opens files, and Windows-1251, in which it writes its messages. For the
// Windows files only.
#pragma once

#include <string>

// `wide` in Windows-1251 for messages, whatever the system's code page: '?' for each character
// that Windows-1251 lacks, never a look-alike (é as e, the fullwidth backslash U+FF3C as a
// backslash), which could name another file. Such a spelling names no file: it never opens one.
std::string toWindows1251Text(const std::wstring& wide);

// True when the ANSI calls take `text`, converted to the code page `codePage`, back to exactly
// `wide`; `text` then holds it. False, with `text` left as it was, where a character would become
// a look-alike or '?', or where the system cannot convert to that code page at all.
bool toExactText(const std::wstring& wide, unsigned codePage, std::string& text);

// toExactText in the system's ANSI code page.
bool toExactAnsi(const std::wstring& wide, std::string& ansi);

// A text in the code page `codePage` as the wide calls take it.
std::wstring fromText(const std::string& text, unsigned codePage);

// An ANSI text (a path that the program holds) for the wide calls.
std::wstring fromAnsi(const std::string& ansi);

// True for a drive and its root (C:\...) or a UNC path (\\server\share\..., either separator):
// a name that no current folder completes, and so the only kind that the file system is asked
// about for its long names. A drive without a root (C:x) and a root without a drive (\x) take the
// current folder of a drive; they are not full.
bool isFullPath(const std::wstring& path);
