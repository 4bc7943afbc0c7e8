#include "run/run_frame.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "filesystem/directories.h"
#include "filesystem/file_lock.h"
#include "filesystem/output_file.h"
#include "filesystem/path_rules.h"
#include "identity/program_identity.h"
#include "run/error_file.h"
#include "run/interruption.h"
#include "run/messages.h"
#include "run/run_log.h"
#include "run/update_pass.h"
#include "text/name_text.h"
#include "text/console.h"

namespace {

const char logName[] = "keyfreshen.log";
const char lockName[] = "keyfreshen.lock";
const char runsName[] = "keyfreshen.runs";
const char c2vName[] = "C2V";
const char v2cName[] = "V2C";

// The bound in whole seconds, rounded up, as the word to the user states it.
long long wholeSecondsOf(std::chrono::milliseconds bound) {
  return (bound.count() + 999) / 1000;
}

void printBanner(Console& console) {
  console << messageText(Message::bannerTitle) << Console::endl;
  console << messageText(Message::bannerCopyright, {versionValue("CompanyName")}) << Console::endl;
  console << Console::endl
          << messageText(Message::bannerVersion, {versionValue("ProductVersion"), buildDateText()})
          << Console::endl
          << messageText(Message::bannerFoldersV2c) << Console::endl
          << messageText(Message::bannerFoldersC2v) << Console::endl;
}

// Each run starts its part of the log with an empty line and the local date and time.
void writeLogHeader(RunLog& log) {
  const std::time_t now = std::time(nullptr);
  char header[40] = "";
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(header, sizeof header, "\r\n<--- %d.%m.%Y %H:%M:%S --->\n", local);
  }
  log.write(header);
}

std::string ensureWorkingSubdirectory(const std::string& programFolder, const char* name) {
  std::string directory = ensureSubdirectory(programFolder.c_str(), name);
  if (directory.empty()) throw ErrorFile(messageText(Message::subdirectoryFailed, {name}));
  return directory;
}

// A "V2C" that is no folder, or one that cannot be listed, would look like a folder without
// updates: the run would end as a success with nothing installed and not a word. It ends the
// run before the key is asked, naming what the system said.
void checkUpdateFolder(const std::string& v2cDirectory) {
  SystemError cause;
  switch (folderAccess(v2cDirectory, cause)) {
    case FolderAccess::listable:
      return;
    case FolderAccess::notAFolder:
      throw ErrorFile(messageText(Message::v2cIsAFile, {toWindows1251Name(v2cDirectory)}));
    case FolderAccess::unreadable:
      break;
  }
  throw ErrorFile(v2cUnreadableMessage(toWindows1251Name(v2cDirectory), cause));
}

// The end of the run when `lock`, at `lockPath`, could not be had; nothing for a lock that is
// held (`bound`: of the wait for another run that holds it).
void failUnlessHeld(const ExclusiveFileLock& lock, const std::string& lockPath,
                    std::chrono::milliseconds bound) {
  const std::string shownPath = toWindows1251Name(lockPath);
  // What the system said of the step that failed names the cause, as the record's failures do.
  const SystemError& error = lock.error();
  switch (lock.state()) {
    case ExclusiveFileLock::State::held:
      return;
    case ExclusiveFileLock::State::busy:
      throw ErrorFile(messageText(Message::lockBusy, {std::to_string(wholeSecondsOf(bound))}));
    case ExclusiveFileLock::State::abandoned:
      throw ErrorFile(messageText(Message::lockAbandoned));
    case ExclusiveFileLock::State::unsupported:
      throw ErrorFile(messageText(Message::lockUnsupported, {shownPath, error.code}));
    case ExclusiveFileLock::State::fileHeld:
      throw ErrorFile(messageText(Message::lockHeld, {shownPath, error.code}));
    case ExclusiveFileLock::State::unavailable:
      break;
  }
  throw ErrorFile(messageText(Message::lockUnavailable, {shownPath}) + lockFailureLines(error));
}

// A file system that a program runs in user space (FUSE: rclone, smbnetfs, sshfs) passes the
// lock and a flush on only as far as that program does: a run on another computer may not be
// kept out, and a C2V file that the program has flushed may not be on the server's disk yet.
// The run goes on (one workstation alone may be served well there), but says so before the key
// is asked, where an administrator who looks for the cause of an overlap or a lost file finds it.
void tellOfAnUntrustedFileSystem(const std::string& folder, RunLog& log, Console& console) {
  if (!isUserSpaceFileSystem(folder)) return;
  const std::string line = messageText(Message::userSpaceFileSystem);
  log.write(line);
  console << line << Console::flush;
}

// The log's lock, taken without waiting: the run that holds it writes the log itself, and one that
// finds another run holding it writes its lines into a part of its own (RunLog). Where it cannot
// be had for any other reason, the run ends before the key is asked.
std::unique_ptr<ExclusiveFileLock> lockTheLog(const std::string& lockPath) {
  auto lock = std::make_unique<ExclusiveFileLock>(lockPath, ExclusiveFileLock::Wait::never);
  if (lock->state() != ExclusiveFileLock::State::busy) {
    failUnlessHeld(*lock, lockPath, std::chrono::milliseconds(0));
  }
  return lock;
}

// The lock of the key `keyId`, a file of its own in the runs' folder: two runs for one key that
// overlap would each store the state they saw, so the newest C2V file could hold an older state
// than the key's, and both could hand the key the same update. Runs for other keys never wait for
// it. A run that finds it held says that it waits and waits at most `bound`; the run goes on only
// while it holds the lock, and where it cannot be had, ends before the key changes.
std::unique_ptr<ExclusiveFileLock> lockTheKey(const std::string& runsFolder,
                                              const std::string& keyId, RunLog& log,
                                              Console& console,
                                              std::chrono::milliseconds bound) {
  const std::string lockPath = runsFolder + keyId + ".lock";
  const std::string line =
      messageText(Message::lockWaiting, {std::to_string(wholeSecondsOf(bound))});
  auto lock = std::make_unique<ExclusiveFileLock>(
      lockPath, bound,
      [&] {
        log.write(line);
        console << line << Console::flush;
      },
      interruptionRequested);
  failUnlessHeld(*lock, lockPath, bound);
  return lock;
}

}  // namespace

HeldFileWaiting HeldFileWord::waiting(std::chrono::milliseconds bound) const {
  HeldFileWaiting waiting;
  waiting.bound = bound;
  waiting.stopWaiting = endingRequested;
  // One pointer: the function keeps it without taking memory.
  waiting.onLongWait = [this](const std::string& path, std::chrono::milliseconds limit) {
    tell(path, limit);
  };
  return waiting;
}

void HeldFileWord::tell(const std::string& path, std::chrono::milliseconds bound) const {
  try {
    const std::string line = messageText(
        Message::heldFileWait, {toWindows1251Name(path), std::to_string(wholeSecondsOf(bound))});
    // The log may be held too: the word never waits for it, and a log that does not take the line
    // at once takes it with the next one.
    if (log_ && path != log_->path()) log_->writeWithoutWaiting(line);
    console_ << line << Console::flush;
  } catch (const std::bad_alloc&) {
    // The word is left out and the wait goes on: memory that runs out in the middle of storing a
    // record must not cost the record.
  }
}

int runKeyfreshen(const char* programPath, Console& console,
                  std::chrono::milliseconds lockWaitBound,
                  std::chrono::milliseconds heldFileWaitBound) {
  printBanner(console);

  // Every file of the run is placed from this one folder, found once and in one way: argument
  // word 0 read in two ways (as text, through the file system) can name two folders, and the key
  // would then change with its C2V file where nobody looks for it. The folder ends in its
  // separator, so that each file's name is placed in it.
  const std::string folder = programFolder(programPath);
  if (folder.empty()) {
    // Neither the log nor "C2V" has a place: the key is not asked.
    const std::string report = ErrorFile(messageText(Message::programFolderNotFound)).reportText();
    console << report << Console::endl;
    return 1;
  }
  return runInProgramFolder(folder, console, lockWaitBound, heldFileWaitBound);
}

int runInProgramFolder(const std::string& folder, Console& console,
                       std::chrono::milliseconds lockWaitBound,
                       std::chrono::milliseconds heldFileWaitBound) {
  OutputFile log(folder.c_str(), logName);
  console << messageText(Message::logName, {toWindows1251Name(log.path())}) << Console::flush;

  // Until the run has opened the log, its words go to the console alone.
  HeldFileWord word(console);
  const ScopedHeldFileWaiting waiting(word.waiting(heldFileWaitBound));
  const HeldFileWaitAllowance wholeRun(heldFileWaitsPerRun);
  const std::string lockPath = pathBesideExecutable(log.path().c_str(), lockName);
  const std::string runsFolder =
      toBackslashes(pathBesideExecutable(log.path().c_str(), runsName)) + pathSeparator();
  RunLog runLog(log, console, runsFolder, lockPath);

  // Held to the end of the run, the failure report included.
  std::unique_ptr<ExclusiveFileLock> keyLock;
  bool logOpened = false;
  int exitCode = 0;
  try {
    try {
      std::unique_ptr<ExclusiveFileLock> logLock = lockTheLog(lockPath);
      if (!log.open("a")) {
        // Nothing is tried there again, the failure report included: a log held past the wait
        // would wait once more, after the report that says so.
        runLog.refuseLines();
        throw ErrorFile(messageText(Message::logOpenFailed), log,
                        logOpenFailureLines(log.openError()));
      }
      logOpened = true;
      // The folder of the runs' parts of the log and of the keys' locks; one that cannot be made
      // shows as a key's lock that cannot be had.
      createDirectoryOrExisting(runsFolder.substr(0, runsFolder.size() - 1));
      if (logLock->held()) {
        runLog.writeStraight(std::move(logLock));
      } else {
        runLog.writeIntoAPart();
      }
      word.letLogTakeLines(runLog);
      writeLogHeader(runLog);
      tellOfAnUntrustedFileSystem(folder, runLog, console);
      const std::string c2vDirectory = ensureWorkingSubdirectory(folder, c2vName);
      const std::string v2cDirectory = ensureWorkingSubdirectory(folder, v2cName);
      checkUpdateFolder(v2cDirectory);
      const PassEnd end =
          runUpdatePass(runLog, c2vDirectory, v2cDirectory, console, [&](const std::string& keyId) {
            keyLock = lockTheKey(runsFolder, keyId, runLog, console, lockWaitBound);
          });
      exitCode = end == PassEnd::everyUpdateInstalled ? 0 : 2;
    } catch (const std::bad_alloc&) {
      // Memory that runs out outside an update file's turn (that is the file's own failure) ends
      // the run with a report, not a crash.
      throw ErrorFile(messageText(Message::outOfMemory));
    }
  } catch (const ErrorFile& error) {
    const std::string report = error.reportText();
    console << report << Console::endl;
    // A log that could not be opened, or that took no more lines, takes no report either.
    if (logOpened) runLog.write(report);
    exitCode = 1;
  }
  runLog.finish();
  return exitCode;
}
