#include "run/run_frame.h"

#include <chrono>
#include <cstring>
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
#include "run/update_pass.h"
#include "text/name_text.h"

namespace {

const char logName[] = "keyfreshen.log";
const char lockName[] = "keyfreshen.lock";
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
void writeLogHeader(OutputFile& log) {
  const std::time_t now = std::time(nullptr);
  char header[40] = "";
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(header, sizeof header, "\r\n<--- %d.%m.%Y %H:%M:%S --->\n", local);
  }
  log.write(header, std::strlen(header));
}

std::string ensureWorkingSubdirectory(const std::string& programFolder, const char* name) {
  std::string directory = ensureSubdirectory(programFolder.c_str(), name);
  if (directory.empty()) throw ErrorFile(messageText(Message::subdirectoryFailed, {name}));
  return directory;
}

// A "V2C" that is no folder, or one that cannot be listed, would look like a folder without
// updates: the run would end as a success with nothing installed and not a word. It ends the
// run before the key is asked.
void checkUpdateFolder(const std::string& v2cDirectory) {
  switch (folderAccess(v2cDirectory)) {
    case FolderAccess::listable:
      return;
    case FolderAccess::notAFolder:
      throw ErrorFile(messageText(Message::v2cIsAFile, {toWindows1251Name(v2cDirectory)}));
    case FolderAccess::unreadable:
      break;
  }
  throw ErrorFile(messageText(Message::v2cUnreadable, {toWindows1251Name(v2cDirectory)}));
}

// The lock of the program folder, beside the log: two runs that overlap would each store the
// state they saw, so the newest C2V file could hold an older state than the key's, and their log
// lines would mix. The run goes on only while it holds the lock; where it cannot be had, for any
// reason, the run ends before the key is asked.
std::unique_ptr<ExclusiveFileLock> lockProgramFolder(const OutputFile& log, Console& console,
                                                     std::chrono::milliseconds bound) {
  const std::string lockPath = pathBesideExecutable(log.path().c_str(), lockName);
  const std::string boundSeconds = std::to_string(wholeSecondsOf(bound));
  auto lock = std::make_unique<ExclusiveFileLock>(
      lockPath, bound,
      [&console, &boundSeconds] {
        console << messageText(Message::lockWaiting, {boundSeconds}) << Console::flush;
      },
      interruptionRequested);
  const std::string shownPath = toWindows1251Name(lockPath);
  switch (lock->state()) {
    case ExclusiveFileLock::State::held:
      return lock;
    case ExclusiveFileLock::State::busy:
      throw ErrorFile(messageText(Message::lockBusy, {boundSeconds}));
    case ExclusiveFileLock::State::abandoned:
      throw ErrorFile(messageText(Message::lockAbandoned));
    case ExclusiveFileLock::State::unsupported:
      throw ErrorFile(messageText(Message::lockUnsupported, {shownPath}));
    case ExclusiveFileLock::State::fileHeld:
      throw ErrorFile(messageText(Message::lockHeld, {shownPath}));
    case ExclusiveFileLock::State::unavailable:
      break;
  }
  throw ErrorFile(messageText(Message::lockUnavailable, {shownPath}));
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
    // at once goes without it.
    if (logTakesLines_ && path != log_.path()) {
      const ScopedHeldFileWaiting withoutWaiting(HeldFileWaiting{});
      log_.write(line.data(), line.size());
    }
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

  // Until the run holds its lock and has opened the log, another run may be writing to it.
  HeldFileWord word(console, log);
  const ScopedHeldFileWaiting waiting(word.waiting(heldFileWaitBound));
  const HeldFileWaitSpan wholeRun(heldFileWaitsPerRun);

  // Held to the end of the run, the failure report included.
  std::unique_ptr<ExclusiveFileLock> lock;
  try {
    try {
      // Before the log is opened: a run that gives up waiting writes nothing to it (a log never
      // opened takes no report), so the other run's part of the log stays whole.
      lock = lockProgramFolder(log, console, lockWaitBound);
      if (!log.open("a")) {
        const bool held = log.openError().kind == SystemError::Kind::held;
        throw ErrorFile(messageText(Message::logOpenFailed), log,
                        messageText(held ? Message::logHeldAdvice : Message::logOpenAdvice));
      }
      word.letLogTakeLines();
      writeLogHeader(log);
      const std::string c2vDirectory = ensureWorkingSubdirectory(folder, c2vName);
      const std::string v2cDirectory = ensureWorkingSubdirectory(folder, v2cName);
      checkUpdateFolder(v2cDirectory);
      runUpdatePass(log, c2vDirectory, v2cDirectory, console);
    } catch (const std::bad_alloc&) {
      // Memory that runs out outside an update file's turn (that is the file's own failure) ends
      // the run with a report, not a crash.
      throw ErrorFile(messageText(Message::outOfMemory));
    }
  } catch (const ErrorFile& error) {
    const std::string report = error.reportText();
    console << report << Console::endl;
    // A run that gave up waiting for the lock leaves the log to the run that holds it. When the
    // log cannot be opened this writes nothing, and nothing more can be reported. A log whose last
    // opening met another program's hold past the wait is not tried again: that would wait once
    // more, after the report that says so.
    if (lock && log.openError().kind != SystemError::Kind::held) {
      log.write(report.data(), report.size());
    }
    return 1;
  }
  return 0;
}
