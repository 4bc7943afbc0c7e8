// The run from start to end: banner, log, working subdirectories, the update pass, and the one
// place where a failure that ends the run is reported.
#pragma once

#include <chrono>
#include <string>

#include "filesystem/held_files.h"
#include "text/console.h"

class RunLog;

// How long the program's own runs wait at most for another run of the same key to end:
// long enough for a run that installs a folder of updates, short enough that a run started by a
// script does not hang for good behind one that never ends. The waiting line and the report name
// it.
inline constexpr std::chrono::seconds programLockWaitBound{60};

// How long the program's own runs wait at most for one of their files that another program holds
// for a moment (held_files.h): a scanner, the search indexer or a sync client holds a file it has
// just seen for well under a second, a backup for a few; half a minute outlasts them many times
// over, and an administrator who watches the run is told at once how long it may wait.
inline constexpr std::chrono::seconds programHeldFileWaitBound{30};

// How many such bounds a whole run waits at most for held files, all its waits together, counted
// in the time it spends waiting for them (HeldFileWaitAllowance): two minutes for the run's own
// bound, so that a run that meets one held file after another (a backup that works through the
// folder) still ends within minutes, its files then tried without waiting. Neither the wait for
// another run nor the run's own work spends any of it. Storing one record (its temporary file, the
// rename, other names) waits one bound in all, within the run's.
inline constexpr int heldFileWaitsPerRun = 4;

// Runs the program started by `programPath` (argument word 0; every file lands in the folder
// that holds the running file, see programFolder), writing the console text to `console` in
// Windows-1251, as the log gets it (the program's `console` is a stream over a ConsoleWriter,
// which brings it to the console). Returns the process exit code, which a script or a management
// tool reads: 0 for a run that reached its end with every update for the key installed (by it or
// before it), 2 for one that reached its end with an update for the key, or a file that could not
// be read, not installed, 1 for a run that a failure, a request to end the program while files
// for the key were left, or a key that went away ended.
//
// One run at a time uses a key: a run holds the key's lock file, "keyfreshen.runs/<key id>.lock",
// from the moment it knows the key's id to the end; runs for other keys go on beside it. A run that
// finds it held says that it waits and waits at most `lockWaitBound` (programLockWaitBound), then
// ends with exit code 1 before the key changes. One run at a time writes the log itself, the one
// that holds "keyfreshen.lock" beside it; the others' lines go in whole at their end (RunLog).
//
// Each operation on a file of the run that another program holds for a moment waits at most
// `heldFileWaitBound` for it, and says so (HeldFileWord); the run's waits for held files last
// heldFileWaitsPerRun bounds in all at most.
int runKeyfreshen(const char* programPath, Console& console,
                  std::chrono::milliseconds lockWaitBound = programLockWaitBound,
                  std::chrono::milliseconds heldFileWaitBound = programHeldFileWaitBound);

// The run after the banner, with every file placed in `folder` (absolute, ending in its
// separator), the program folder that runKeyfreshen has found.
int runInProgramFolder(const std::string& folder, Console& console,
                       std::chrono::milliseconds lockWaitBound,
                       std::chrono::milliseconds heldFileWaitBound = programHeldFileWaitBound);

// The run's word about a wait for a file that another program holds, once the wait lasts longer
// than a moment: a line on `console`, and the same in the log once the run lets the log take lines
// (the log opened), unless the file is the log itself, which cannot take a line while it is
// held.
class HeldFileWord {
 public:
  explicit HeldFileWord(Console& console) : console_(console) {}

  // `log` must outlive the word's waits.
  void letLogTakeLines(RunLog& log) { log_ = &log; }

  // The waiting of the run: at most `bound`, with this word. The object must outlive it. Holds no
  // memory of its own, so that setting it up cannot fail.
  HeldFileWaiting waiting(std::chrono::milliseconds bound) const;

  // The word about the file `path` for a wait of at most `bound`.
  void tell(const std::string& path, std::chrono::milliseconds bound) const;

 private:
  Console& console_;
  RunLog* log_ = nullptr;
};
