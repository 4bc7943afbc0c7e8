// The console on POSIX is a terminal, a file or a pipe, and takes bytes in every case.
#include "text/console_writer.h"

bool standardOutputTakesCharacters() { return false; }

bool writeCharactersToConsole(const char*, std::size_t) { return false; }
