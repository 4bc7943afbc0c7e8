// keyfreshen: installs the update files in "V2C" beside the executable into the attached key
// and stores the key's resulting state in "C2V". Takes no options.
#include "run/closing_pause.h"
#include "run/held_file_wait_bound.h"
#include "run/interruption.h"
#include "run/run_frame.h"
#include "text/console_text.h"
#include "text/console_writer.h"

int main(int argc, char* argv[]) {
  // The console text follows the user's locale (its character set); nothing else depends on it.
  takeUsersCharacterSet();
  const char* programPath = argc > 0 && argv[0] ? argv[0] : "";
  ConsoleWriter console = ConsoleWriter::forStandardOutput(writeToStandardOutput);
  catchInterruptions();
  const int exitCode =
      runKeyfreshen(programPath, console, programLockWaitBound, heldFileWaitBound());
  console << Console::flush;
  // The record is stored and reported: a closing window may now end the process.
  runHasEnded();
  // Only once everything of the run is stored and reported, its lock released, and with the
  // run's own exit code.
  holdOwnWindowOpen(console);
  return exitCode;
}
