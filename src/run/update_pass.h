// The update pass: reads the attached key's id, installs every update file in "V2C" that is
// issued for that key, and stores the key's resulting state as a new C2V file in "C2V".
#pragma once

#include <ostream>
#include <string>

class OutputFile;

// Appends its report lines to `log` and prints the installation reports on `console`. Returns
// when the C2V file is written; throws ErrorFile (without a file name) on every failure that ends
// the run. A failed installation does not end it: it is reported and the next file is tried.
void runUpdatePass(OutputFile& log, const std::string& c2vDirectory,
                   const std::string& v2cDirectory, std::ostream& console);

