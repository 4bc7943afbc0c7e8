// The run from start to end: banner, log, working subdirectories, the update pass, and the one
// place where a failure that ends the run is reported.
#pragma once

#include <chrono>
#include <string>

#include "filesystem/held_files.h"
#include "text/console.h"

class OutputFile;

// How long the program's own runs wait at most for another run of the same program folder to end:
// long enough for a run that installs a folder of updates, short enough that a run started by a
// script does not hang for good behind one that never ends. The waiting line and the report name
// it.
inline constexpr std::chrono::seconds programLockWaitBound{60};

// How long the program's own runs wait at most for one of their files that another program holds
// for a moment (held_files.h): a scanner, the search indexer or a sync client holds a file it has
// just seen for well under a second, a backup for a few; half a minute outlasts them many times
// over, and an administrator who watches the run is told at once how long it may wait.
inline constexpr std::chrono::seconds programHeldFileWaitBound{30};

// How many such bounds a whole run waits at most for held files, all its waits together: two
// minutes for the run's own bound, so that a run that meets one held file after another (a backup
// that works through the folder) still ends within minutes, its files then tried without waiting.
// Storing one record (its temporary file, the rename, other names) waits one bound in all.
inline constexpr int heldFileWaitsPerRun = 4;

// Runs the program started by `programPath` (argument word 0; every file lands in the folder
// that holds the running file, see programFolder), writing the console text to `console` in
// Windows-1251, as the log gets it (the program's `console` is a ConsoleWriter, which brings it
// to the console). Returns the process exit code: 0 after success, 1 after a failure that ended
// the run.
//
// One run at a time uses a program folder: a run holds the lock file "keyfreshen.lock" beside the
// log from before its log header to the end. A run that finds it held says that it waits and
// waits at most `lockWaitBound` (programLockWaitBound), then ends with exit code 1 before it has
// written to the log or asked the key.
//
// Each operation on a file of the run that another program holds for a moment waits at most
// `heldFileWaitBound` for it, and says so (HeldFileWord); the whole run waits so at most
// heldFileWaitsPerRun bounds in all.
int runKeyfreshen(const char* programPath, Console& console,
                  std::chrono::milliseconds lockWaitBound = programLockWaitBound,
                  std::chrono::milliseconds heldFileWaitBound = programHeldFileWaitBound);

// The run after the banner, with every file placed in `folder` (absolute, ending in its
// separator), the program folder that runKeyfreshen has found.
int runInProgramFolder(const std::string& folder, Console& console,
                       std::chrono::milliseconds lockWaitBound,
                       std::chrono::milliseconds heldFileWaitBound = programHeldFileWaitBound);

// The run's word about a wait for a file that another program holds, once the wait lasts longer
// than a moment: a line on `console`, and the same in `log` once the run lets the log take lines
// (its lock held and the log opened), unless the file is the log itself, which cannot take a
// line while it is held.
class HeldFileWord {
 public:
  HeldFileWord(Console& console, OutputFile& log) : console_(console), log_(log) {}

  void letLogTakeLines() { logTakesLines_ = true; }

  // The waiting of the run: at most `bound`, with this word. The object must outlive it. Holds no
  // memory of its own, so that setting it up cannot fail.
  HeldFileWaiting waiting(std::chrono::milliseconds bound) const;

  // The word about the file `path` for a wait of at most `bound`.
  void tell(const std::string& path, std::chrono::milliseconds bound) const;

 private:
  Console& console_;
  OutputFile& log_;
  bool logTakesLines_ = false;
};
