// On POSIX a terminal's window belongs to the shell or the terminal that started the program, and
// stays when the program ends: there is nothing to hold open.
#include "run/closing_pause.h"

ConsoleFacts consoleFacts() { return ConsoleFacts(); }

bool waitForKeyPress(std::chrono::milliseconds) { return false; }
