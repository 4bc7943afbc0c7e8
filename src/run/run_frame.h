// The run from start to end: banner, log, working subdirectories, the update pass, and the one
// place where a failure that ends the run is reported.
#pragma once

#include <ostream>

// Runs the program started by `programPath` (argument word 0; every file lands in the folder
// that holds the running file, see programFolder), writing the console text to `console`.
// Returns the process exit code: 0 after success, 1 after a failure that ended the run.
int runKeyfreshen(const char* programPath, std::ostream& console);
