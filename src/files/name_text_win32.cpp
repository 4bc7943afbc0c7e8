// On Windows the ANSI file calls give names in the ANSI code page, Windows-1251 on the systems
// this program speaks to: nothing to convert.
#include "files/name_text.h"

std::string toWindows1251Name(const std::string& fileSystemText) { return fileSystemText; }
