// The update pass: reads the attached key's id, installs every update file in "V2C" that is
// issued for that key, and stores the key's resulting state as a new C2V file in "C2V".
#pragma once

#include <functional>
#include <string>

#include "text/console.h"

class RunLog;

// How a pass that reached its end left the update files of "V2C" for the run's key.
enum class PassEnd {
  // Every update for the key is installed, by this run or before it (the key holds it already);
  // or there is none.
  everyUpdateInstalled,
  // An update for the key, or a file that could not be read (it may be one), was not installed:
  // a line of the run says why.
  updatesNotInstalled,
};

// Takes the lock of the key whose id it is given, held to the end of the run: a run waits for
// another run of the same key only. Throws ErrorFile when the lock cannot be had.
using KeyLocking = std::function<void(const std::string& keyId)>;

// Asks the key for its id and takes its lock (`lockKey`), then asks it for the state that the
// run records first. Appends its report lines to `log` and prints them on `console` (the key id
// line goes to the log alone), both in Windows-1251. Returns when the C2V file is written, saying whether every
// update for the key is installed; throws ErrorFile (without a file name) on every failure that
// ends the run, and when the run stops before every update for the key was tried (a request to
// end the program, a key that went away). A failed installation does not end it: it is reported
// and the next file is tried.
// No update is installed before the C2V file's temporary file exists in "C2V"; when the C2V file
// cannot be put in place, that temporary file is kept with the key's state and the failure names
// it.
PassEnd runUpdatePass(RunLog& log, const std::string& c2vDirectory,
                      const std::string& v2cDirectory, Console& console,
                      const KeyLocking& lockKey);
