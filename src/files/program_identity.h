// What the program says about itself: its version information and its build date.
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
