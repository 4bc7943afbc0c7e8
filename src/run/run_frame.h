// The run from start to end: banner, log, working subdirectories, the update pass, and the one
// place where a failure that ends the run is reported.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

// How long a run waits at most for another run of the same program folder to end: long enough for
// a run that installs a folder of updates, short enough that a run started by a script does not
// hang for good behind one that never ends. The waiting line and the report name it.
inline constexpr std::chrono::seconds folderLockWait{60};

// Runs the program started by `programPath` (argument word 0; every file lands in the folder
// that holds the running file, see programFolder), writing the console text to `console` in
// Windows-1251, as the log gets it (the program's `console` is a stream over a ConsoleWriter,
// which brings it to the console). Returns the process exit code: 0 after success, 1 after a
// failure that ended the run.
//
// One run at a time uses a program folder: a run holds the lock file "keyfreshen.lock" beside the
// log from before its log header to the end. A run that finds it held says that it waits and
// waits at most `lockWaitBound`, then ends with exit code 1 before it has written to the log or
// asked the key.
int runKeyfreshen(const char* programPath, std::ostream& console,
                  std::chrono::milliseconds lockWaitBound = folderLockWait);

// The run after the banner, with every file placed in `folder` (absolute, ending in its
// separator), the program folder that runKeyfreshen has found.
int runInProgramFolder(const std::string& folder, std::ostream& console,
                       std::chrono::milliseconds lockWaitBound);
