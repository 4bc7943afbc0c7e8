// The update pass: reads the attached key's id, installs every update file in "V2C" that is
// issued for that key, and stores the key's resulting state as a new C2V file in "C2V".
#pragma once

#include <string>

#include "text/console.h"

class OutputFile;

// Appends its report lines to `log` and prints the installation reports on `console`, both in
// Windows-1251. Returns
// when the C2V file is written; throws ErrorFile (without a file name) on every failure that ends
// the run. A failed installation does not end it: it is reported and the next file is tried.
// No update is installed before the C2V file's temporary file exists in "C2V"; when the C2V file
// cannot be put in place, that temporary file is kept with the key's state and the failure names
// it.
void runUpdatePass(OutputFile& log, const std::string& c2vDirectory,
                   const std::string& v2cDirectory, Console& console);

