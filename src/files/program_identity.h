// What the program says about itself: where its file lies, its version information and its
// build date.
#pragma once

#include <string>

// The value of a named string of the program's own version information ("ProductVersion",
// "CompanyName", ...), or an empty string when there is none. On Windows it is read from the
// version resource of the running module; elsewhere from values that the build supplies.
std::string versionValue(std::string key);

// The build date as "DD.MM.YYYY " (a trailing blank), from the build date that build_date.h
// gives in the compiler's form "Mmm dd yyyy".
std::string buildDateText();

// The same conversion for any date in the compiler's form, e.g. "Mar  4 2020" -> "04.03.2020 ".
std::string formatBuildDate(const char* compilerDate);

// The path that places the program's files beside it: `programPath` (argument word 0) when it
// names a directory or a drive, in whatever form; for a bare name, the file that the system
// started (programFileOfBareName); the bare name itself when that cannot be had, which then
// stands for the current directory.
std::string programFilePath(const char* programPath);

// The platform's half of programFilePath: the program file started by the bare name `name`, or
// an empty string. POSIX: the first executable plain file of that name along PATH, where the
// shell found it. Windows: the running module's own file name, since the system looks for a bare
// name in several folders (the current one, the system's, PATH).
std::string programFileOfBareName(const std::string& name);
