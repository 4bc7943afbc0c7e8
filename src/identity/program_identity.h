// What the program says about itself: where its file lies, its version information and its
// build date.
#pragma once

#include <string>
#include <vector>

// The value of a named string of the program's own version information ("ProductVersion",
// "CompanyName", ...), or an empty string when there is none. On Windows it is read from the
// version resource of the running module; elsewhere from values that the build supplies.
std::string versionValue(std::string key);

// The build date as "DD.MM.YYYY " (a trailing blank), from the build date that build_date.h
// gives in the compiler's form "Mmm dd yyyy".
std::string buildDateText();

// The same conversion for any date in the compiler's form, e.g. "Mar  4 2020" -> "04.03.2020 ".
std::string formatBuildDate(const char* compilerDate);

// The folder that holds the running program's file, as a full path that ends with a separator:
// every file of the run is placed from it, so it is found once and in one way. Argument word 0
// (`programPath`) names it when the file that it names is the running one, a symbolic link to
// it included (the program then counts as lying in the link's folder). POSIX resolves that
// folder through the file system, so "link/../keyfreshen" leads where the kernel went; Windows
// makes it absolute as text, as the system itself resolves "..". A bare name is looked for along
// PATH (POSIX). Any other argument word 0 (a launcher may give any) yields the folder of the
// running file itself. Empty when there is none to be had, or (Windows) when its path can be
// spelt exactly in the ANSI code page neither as it is nor in its short form.
std::string programFolder(const char* programPath);

// The platform's halves of programFolder.

// The folders in which a bare program name may have been found, in the order of the search:
// PATH's entries on POSIX (an empty one is the current directory). None on Windows, which looks
// in several folders of its own: the running file answers there.
std::vector<std::string> bareNameFolders();

// `folder` as a full path ending with a separator, resolved as the system resolves the folder
// part of a program path; empty when it cannot be had.
std::string resolvedFolder(const std::string& folder);

// True when `path` names the running program's file: the same file, not a copy of it. Where the
// system cannot say which file runs (POSIX without /proc), any executable plain file.
bool isRunningProgramFile(const std::string& path);

// The folder of the running program's file as the system names that file; empty when it cannot
// be had (or spelt, on Windows).
std::string runningProgramFolder();
