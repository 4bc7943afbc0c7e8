// Names between the wide calls, which give a name as the file system holds it, and the ANSI code
// page, in which the program opens files and writes its messages. For the Windows files only.
#pragma once

#include <string>

// `wide` as the ANSI calls spell it: a character that the code page lacks becomes a look-alike
// where the system knows one ("best fit": é becomes e, the fullwidth backslash U+FF3C a
// backslash) and '?' where it knows none. For messages only: such a spelling may name
// another file, or none.
std::string toAnsiSpelling(const std::wstring& wide);

// True when every character of `wide` has its own form in the ANSI code page; `ansi` then holds
// the text, which the ANSI calls take back to exactly `wide`. False, with `ansi` left as it was,
// where a character would become a look-alike or '?'.
bool toExactAnsi(const std::wstring& wide, std::string& ansi);

// An ANSI text (a path that the program holds) for the wide calls.
std::wstring fromAnsi(const std::string& ansi);
