// Every text that the program writes to the console and the log, in one table: the banner, the
// report lines, and each failure with what an administrator can do about it. Kept in one place so
// that the administrators' guide can be held against it: a test fails when a text of the table
// has no entry there.
//
// Texts are Windows-1251, as the log stores them. "{}" stands for a value that the caller fills
// in, in order: a path, a file name, a status text, a number. A text that ends a line ends with
// '\n'. The lines that the program has always written (the banner, the report lines, the first
// line of each failure) stay as they are, byte for byte: logs that sites keep, and scripts that
// read them, search for them. Where such a line does not say what to do, the lines after it do.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "filesystem/system_error.h"
#include "keyaccess/key_status.h"

enum class Message {
  // The banner and the run's first lines.
  bannerTitle,
  bannerCopyright,
  bannerVersion,
  bannerFoldersV2c,
  bannerFoldersC2v,
  logName,
  keyIdLine,

  // Before the key is asked: the program's folder, its lock, its log and working folders.
  programFolderNotFound,
  lockWaiting,
  lockBusy,
  lockAbandoned,
  lockUnsupported,
  lockUnavailable,
  lockAdviceAccessDenied,
  lockAdviceOther,
  lockHeld,
  heldFileWait,
  logOpenFailed,
  logOpenAdvice,
  logTakesNoMoreLines,
  adviceRemoveWhatStandsThere,
  adviceCheckTheShare,
  userSpaceFileSystem,
  subdirectoryFailed,
  v2cIsAFile,
  v2cUnreadable,
  v2cAdviceAccessDenied,
  v2cAdviceCheckTheDisk,
  v2cAdviceNotFound,
  v2cAdviceCheckTheFolder,

  // What the key says of itself.
  keyReadFailed,
  keyUntouchedCheckTheKey,
  c2vXmlBroken,
  c2vIdMissing,
  keyIdUnusable,
  keyUntouchedTellTheVendor,
  keyUntouched,

  // What the system said of a file operation that failed, and what to do about it.
  errorNoSpace,
  errorFileTooLarge,
  errorInputOutput,
  errorAccessDenied,
  errorReadOnly,
  errorHeld,
  errorNotFound,
  errorNotAPlainFile,
  errorOther,
  errorCause,
  c2vAdviceNoSpace,
  c2vAdviceFileTooLarge,
  c2vAdviceCheckTheDisk,
  c2vAdviceAccessDenied,
  c2vAdviceReadOnly,
  c2vAdviceHeld,
  adviceEnds,
  adviceEndsWithTheRecord,

  // The C2V file's place and the room for each record.
  c2vPlaceFailed,
  c2vIsAFile,
  roomNoSpace,
  roomFailed,

  // Each update file's turn.
  installed,
  installFailed,
  unopenableName,
  unopenableNameAdvice,
  tooDeeplyNested,
  tooDeeplyNestedAdvice,
  fileOutOfMemory,
  fileOutOfMemoryAdvice,
  fileUnreadable,
  fileAdviceAccessDenied,
  fileAdviceHeld,
  fileAdviceNotFound,
  fileAdviceCheckTheDisk,
  fileAdviceCheckTheFile,
  adviceAlreadyInstalled,
  adviceEarlierUpdateFirst,
  adviceEarlierUpdateFirstOrAbove,
  adviceDamagedUpdate,
  adviceUpdateNotForThisKey,
  adviceTellTheVendor,

  // The records after installations.
  recordLine,
  recordWriteFailed,
  recordPlaceFailed,
  recordNotConfirmed,
  recordRefused,
  recordKeptElsewhere,

  // A key that goes away, or another key that answers in its place.
  keyInstalledWithoutState,
  keyInstallOutcomeUnknown,
  keyLastConfirmedState,
  keyCheckAndRerun,
  otherKeyAnswered,
  otherKeyAdvice,
  keyCameBack,
  restNotInstalled,
  rerunToInstall,

  // The run's end.
  noUpdatesForTheKey,
  filesWithoutAnUpdate,
  fileWithoutAnUpdate,
  moreFilesWithoutAnUpdate,
  interrupted,
  interruptedAllInstalled,
  interruptedSomeNotInstalled,
  interruptedNoneForTheKey,
  outOfMemory,
  closingPrompt,
};

// The text of `message` with its "{}" filled by `values` in order (missing values leave the
// "{}" as it is, surplus ones are not used).
std::string messageText(Message message, std::initializer_list<std::string> values = {});

// The line after an installation's failure line that says what to do about `status`; empty
// where the failure needs no line of its own (the key went away: the run's end says it).
// `earlierFileNotInstalled`: a file before this one in the run was not installed, and may be the
// update that the key asks for first.
std::string installAdvice(KeyStatus status, bool earlierFileNotInstalled = false);

// What the system said, for a message: "ошибка ввода-вывода (EIO)"; empty for an error of kind
// none.
std::string systemErrorText(const SystemError& error);

// The lines that follow the first line of a failure to open the log (logOpenFailed and the
// log's path) or to lock the lock file (lockUnavailable) for `error`, what the system said: the
// cause, that the key did not change, and what to do about that cause.
std::string logOpenFailureLines(const SystemError& error);
std::string lockFailureLines(const SystemError& error);

// What to do about `error` met in an operation on a C2V file, ended as `ending` says
// (adviceEnds when the key did not change, adviceEndsWithTheRecord when a run can record its
// present state).
std::string c2vAdvice(const SystemError& error, Message ending);

// The message that ends the run when the folder of update files, `shownPath` as messages show
// it, cannot be listed whole for `error`: that it cannot be read, what the system said, that the
// key did not change, and what to do about it.
std::string v2cUnreadableMessage(const std::string& shownPath, const SystemError& error);

// The reason after the hyphen of an update file's failure line when the file could not be read
// for `error`, and the line after it that says what to do.
std::string unreadableFileReason(const SystemError& error);
std::string unreadableFileAdvice(const SystemError& error);

struct MessageEntry {
  Message message;
  const char* text;
};

// Every entry of the table, in the order above.
const std::vector<MessageEntry>& messageTable();
