// Test support: the lines that the tests' runs of the program print on the console and store in
// the log, collected for scripts/check-docs, which holds the administrators' guide's quotes of
// the program's lines against them. Where the environment variable KEYFRESHEN_CONSOLE_CORPUS
// names a folder, the test program writes into it, when it ends, a file of its own with every line
// noted, once each, in UTF-8; without it nothing is kept. It does not try to judge a line: what a
// test's run printed is noted as it came.
#pragma once

#include <string>

// Notes each line of `utf8Text`; a carriage return at a line's end is no part of it. Never
// throws; it takes memory, so a test that makes allocations fail notes nothing meanwhile.
void noteRunLines(const std::string& utf8Text);

// A Windows-1251 text (the program's own, as its messages and the log hold it) in UTF-8, for
// noteRunLines: the letters and signs that the program's texts use; '?' for any other byte above
// 127, and false in *allKnown (where given) when there was one.
std::string windows1251ToUtf8(const std::string& text, bool* allKnown = nullptr);
