// The `simkey` command line: makes key files, issues updates for them and shows their state.
// Kept apart from main() so that tests run it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs one command; `arguments` are the words after the program name. Writes messages (English)
// to `err` and the shown text to `out`. Returns the exit code: 0 success, 1 failure, 2 bad
// arguments.
int runSimkey(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
