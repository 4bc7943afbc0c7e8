// The console on POSIX is a terminal, a file or a pipe, and takes bytes in every case.
#include "text/console_writer.h"

#include <csignal>

bool standardOutputTakesCharacters() { return false; }

bool writeCharactersToConsole(const char*, std::size_t) { return false; }

void keepRunningWhenOutputReaderLeaves() {
  // SIGPIPE would end the program at the first report after the reader went (`keyfreshen |
  // head -n 8`), which may come right after the key took an update; ignored, the write fails
  // with EPIPE and the run goes on to store the key's state. The program starts no other
  // program that could inherit the setting.
  std::signal(SIGPIPE, SIG_IGN);
}
