#include "run/update_pass.h"

#include <pugixml.hpp>

#include <new>
#include <string>
#include <vector>

#include "filesystem/directories.h"
#include "filesystem/file_lists.h"
#include "filesystem/held_files.h"
#include "filesystem/output_file.h"
#include "filesystem/system_error.h"
#include "keyaccess/key_bridge.h"
#include "keyaccess/status_texts.h"
#include "keydocs/key_docs.h"
#include "run/error_file.h"
#include "run/interruption.h"
#include "run/key_record.h"
#include "run/messages.h"
#include "text/name_text.h"

namespace {

const char snapshotExtension[] = ".C2V";

// The key's update information before anything was installed, or the end of the run when the
// key cannot give it.
std::string readKeyInfo() {
  std::string info;
  const KeyStatus status = getKeyInfo(updateInfoFormat().c_str(), info);
  if (status != 0) {
    throw ErrorFile(messageText(Message::keyReadFailed, {StatusTexts().textOf(status)}) +
                    messageText(Message::keyUntouchedCheckTheKey));
  }
  return info;
}

void report(OutputFile& log, Console& console, const std::string& line) {
  log.write(line.data(), line.size());
  console << line << Console::flush;
}

// The report of an update file that was not installed: the reason directly after the hyphen, and
// the line that says what to do.
std::string failureLines(const std::string& fileName, const std::string& reason,
                         const std::string& advice) {
  return messageText(Message::installFailed, {fileName, reason}) + advice;
}

// The report line of an update file that the key took.
std::string installedLine(const std::string& fileName) {
  return messageText(Message::installed, {fileName});
}

// A key id as a message shows it: one that could not name a C2V file (isUsableKeyId) may hold
// anything, and shows as "?".
std::string shownKeyId(const std::string& keyId) {
  return isUsableKeyId(keyId) ? toWindows1251Name(keyId) : "?";
}

// What the run knows of the key as it goes through the update files.
struct KeyKnowledge {
  // The key id that the key gave at the start; every state that the run records must carry it.
  std::string keyId;
  // The key's state as the run's last record should hold it: the update information, then the
  // acknowledgement of the latest successful installation.
  std::string state;
  // True while the key may hold another state than `state`: from an installation until its new
  // state is the run's own, and for good after one that reported an error or lost its
  // acknowledgement (a key may take an update and report a failure all the same), so that the key
  // is asked again before the last record.
  bool uncertain = false;
  // The update file whose installation answered that the key is no longer there (meansKeyIsGone);
  // empty while none has. No further file is tried after it.
  std::string lostDuring;
};

// The message that ends the run when the key, asked for its state after installations, gave none
// of its own: `firstLine` says what it answered; then what became of the installation in flight,
// which file holds the state the key last confirmed, and `advice`, what to do.
// `installedWithoutState` names an update that the key took without giving its new state.
std::string keyUnansweredMessage(const std::string& firstLine, const std::string& advice,
                                 const KeyKnowledge& key, const KeyRecord& record,
                                 const std::string& installedWithoutState) {
  std::string message = firstLine;
  if (!installedWithoutState.empty()) {
    message += messageText(Message::keyInstalledWithoutState, {installedWithoutState});
  } else if (!key.lostDuring.empty()) {
    message += messageText(Message::keyInstallOutcomeUnknown, {key.lostDuring});
  }
  if (record.holds(key.state)) {
    message += messageText(Message::keyLastConfirmedState, {toWindows1251Name(record.path())});
  }
  return message + advice;
}

// The key's state, asked once more after installations; the end of the run, with what the run
// knows, when the key does not answer or answers with a state that is not this key's: a state of
// another key (a key replugged, a second key), or one without a key id, is never recorded under
// this key's C2V name.
std::string askKeyAgain(const KeyKnowledge& key, const KeyRecord& record,
                        const std::string& installedWithoutState = "") {
  const auto unanswered = [&](const std::string& firstLine, const std::string& advice) {
    return ErrorFile(keyUnansweredMessage(firstLine, advice, key, record, installedWithoutState));
  };
  std::string info;
  const KeyStatus status = getKeyInfo(updateInfoFormat().c_str(), info);
  if (status != 0) {
    throw unanswered(messageText(Message::keyReadFailed, {StatusTexts().textOf(status)}),
                     messageText(Message::keyCheckAndRerun));
  }
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = loadC2vDocument(document, info.c_str());
  if (parsed.status != pugi::status_ok) {
    throw unanswered(messageText(Message::c2vXmlBroken,
                                 {std::to_string(parsed.offset), parsed.description()}),
                     messageText(Message::keyCheckAndRerun));
  }
  const std::string answeredId = readKeyId(document, c2vIdPath);
  if (answeredId.empty()) {
    throw unanswered(messageText(Message::c2vIdMissing), messageText(Message::keyCheckAndRerun));
  }
  if (answeredId != key.keyId) {
    throw unanswered(
        messageText(Message::otherKeyAnswered, {shownKeyId(answeredId)}),
        messageText(Message::otherKeyAdvice, {shownKeyId(key.keyId)}));
  }
  return info;
}

// True when `state`, a text that the key gave, is a state of the key `keyId`.
bool isStateOf(const std::string& state, const std::string& keyId) {
  pugi::xml_document document;
  return loadC2vDocument(document, state.c_str()).status == pugi::status_ok &&
         readKeyId(document, c2vIdPath) == keyId;
}

// What reading one listed file told of it.
struct UpdateFileRead {
  enum class Kind {
    passedOver,      // nothing for this key: not a plain file, gone, no document, another key's
    forThisKey,      // an update for the run's key
    unreadable,      // it could not be read (`error` says why): it may be an update for the key
    outOfMemory,     // memory ran out before it said whom it is for
    unopenableName,  // no name opens it (Windows), so nobody can tell whom it is for
  };
  Kind kind = Kind::passedOver;
  SystemError error;
};

// Reads the listed file `file` into `update` and tells whether it is an update for `keyId`. Only
// a file that was read and is not such an update is passed over: one that could not be read may
// be one. Opening a FIFO would wait for a writer that never comes: only plain files are loaded,
// and where the listing told the type already, a large folder costs no second question per file.
// A file that another program holds for a moment (a scanner that has just seen it) is waited for.
UpdateFileRead readUpdateFile(const ListedFile& file, const std::string& keyId,
                              pugi::xml_document& update) {
  UpdateFileRead read;
  if (!file.isOpenable) {
    read.kind = UpdateFileRead::Kind::unopenableName;
    return read;
  }
  const ReadingCheck check = checkReadable(file.path, file.isKnownPlainFile);
  switch (check.outcome) {
    case ReadingCheck::Outcome::readable: break;
    case ReadingCheck::Outcome::notAFile:
    case ReadingCheck::Outcome::gone: return read;
    case ReadingCheck::Outcome::held:
    case ReadingCheck::Outcome::failed:
      read.kind = UpdateFileRead::Kind::unreadable;
      read.error = check.error;
      return read;
  }
  try {
    const pugi::xml_parse_result loaded = loadV2cDocument(update, file.path.c_str());
    switch (loaded.status) {
      case pugi::status_ok: break;
      case pugi::status_out_of_memory:
        read.kind = UpdateFileRead::Kind::outOfMemory;
        return read;
      // Opened a moment ago: removed since (passed over, as a file never listed), or refused now.
      case pugi::status_file_not_found:
      case pugi::status_io_error:
        read.error = lastSystemError();
        if (read.error.kind != SystemError::Kind::notFound) {
          read.kind = UpdateFileRead::Kind::unreadable;
        }
        return read;
      default: return read;  // no document
    }
    const std::string updateKeyId = readKeyId(update, v2cIdPath);
    if (!updateKeyId.empty() && updateKeyId == keyId) read.kind = UpdateFileRead::Kind::forThisKey;
  } catch (const std::bad_alloc&) {
    read.kind = UpdateFileRead::Kind::outOfMemory;
  }
  return read;
}

// True when a file of `files` from `first` on may still be an update for `keyId`: one that is, or
// one that cannot be read. Asked after the run stopped taking files; nothing waits for a held
// file here.
bool mayHoldAnUpdateFor(const std::vector<ListedFile>& files, std::size_t first,
                        const std::string& keyId) {
  const ScopedHeldFileWaiting withoutWaiting(HeldFileWaiting{});
  for (std::size_t i = first; i < files.size(); ++i) {
    pugi::xml_document update;
    if (readUpdateFile(files[i], keyId, update).kind != UpdateFileRead::Kind::passedOver) {
      return true;
    }
  }
  return false;
}

// How one update file's turn went.
enum class Turn {
  passedOver,    // no line: the file was read and holds no update for this key
  installed,     // the key took it
  notInstalled,  // a line says why not
};

// One update file's turn: installs it when it is issued for the run's key and reports the
// outcome on the log and the console. A file for this key that cannot be prepared (nesting
// deeper than any real update, memory that runs out) or installed is that file's failure, as is a
// file that cannot be read (it may be an update for this key); none of them ends the run. Before
// the installation the record's room is made sure of, and right after a successful one the key's
// new state is stored, before its report line.
// `earlierFileNotInstalled`: a file before this one was not installed (the key's advice may point
// at it).
Turn tryUpdateFile(const ListedFile& file, bool earlierFileNotInstalled, KeyKnowledge& key,
                   KeyRecord& record, OutputFile& log, Console& console) {
  const std::string& fileName = file.name;
  pugi::xml_document update;
  const UpdateFileRead read = readUpdateFile(file, key.keyId, update);
  switch (read.kind) {
    case UpdateFileRead::Kind::forThisKey: break;
    case UpdateFileRead::Kind::passedOver: return Turn::passedOver;
    case UpdateFileRead::Kind::unopenableName:
      report(log, console,
             failureLines(fileName, messageText(Message::unopenableName),
                          messageText(Message::unopenableNameAdvice)));
      return Turn::notInstalled;
    case UpdateFileRead::Kind::unreadable:
      report(log, console,
             failureLines(fileName, unreadableFileReason(read.error),
                          unreadableFileAdvice(read.error)));
      return Turn::notInstalled;
    case UpdateFileRead::Kind::outOfMemory:
      report(log, console,
             failureLines(fileName, messageText(Message::fileOutOfMemory),
                          messageText(Message::fileOutOfMemoryAdvice)));
      return Turn::notInstalled;
  }

  // Checked on the tree, before the install text (one tab per level on every line) is made.
  if (isNestedDeeperThan(update, deepestUpdateNesting) ||
      isIndentedBeyond(update, installIndentBound, installIndentPerElementBound)) {
    report(log, console,
           failureLines(fileName, messageText(Message::tooDeeplyNested),
                        messageText(Message::tooDeeplyNestedAdvice)));
    return Turn::notInstalled;
  }

  bool keyAsked = false;
  std::string acknowledgement;
  KeyStatus status = 0;
  try {
    const std::string installText = documentText(update);
    // The parsed tree of a large update takes more memory than its text: it is released before
    // the key API parses that text once more.
    update.reset();
    record.prepareForInstallation(key.state, fileName);
    keyAsked = true;
    status = installKeyUpdate(installText.c_str(), acknowledgement);
  } catch (const std::bad_alloc&) {
    // The install text is gone with the stack; the tree goes too, so that the report and the
    // files after this one have the memory back.
    update.reset();
    // When memory ran out inside the installation, the key may have taken the update without
    // its acknowledgement reaching us.
    if (keyAsked) key.uncertain = true;
    report(log, console,
           failureLines(fileName, messageText(Message::fileOutOfMemory),
                        messageText(Message::fileOutOfMemoryAdvice)));
    return Turn::notInstalled;
  }

  // From here on the key may hold another state than the one the run holds, until the new one is
  // the run's own.
  key.uncertain = true;
  if (status != 0) {
    // A key may have taken the update and reported a failure all the same.
    if (meansKeyIsGone(status)) key.lostDuring = fileName;
    report(log, console,
           failureLines(fileName, StatusTexts().textOf(status),
                        installAdvice(status, earlierFileNotInstalled)));
    return Turn::notInstalled;
  }
  // An installation without an acknowledgement of this key's state leaves nothing to store: the
  // key is asked. A key that does not answer with its state ends the run, but the installation
  // happened and is reported first.
  if (acknowledgement.empty() || !isStateOf(acknowledgement, key.keyId)) {
    try {
      acknowledgement = askKeyAgain(key, record, fileName);
    } catch (const ErrorFile&) {
      report(log, console, installedLine(fileName));
      throw;
    }
  }
  // The new state is the run's own before anything that may fail, so that a failure from here on
  // (memory, the record's medium) still finds it to store.
  key.state.swap(acknowledgement);
  key.uncertain = false;
  // The record comes first, so that the time between the key's change and its record holds no
  // console write, which may wait (a console window whose text is being selected holds every
  // write). The installation is reported whatever becomes of the record: a record that fails ends
  // the run, and its report would otherwise leave unsaid that the key took this update.
  try {
    record.store(key.state);
  } catch (...) {
    report(log, console, installedLine(fileName));
    throw;
  }
  report(log, console, installedLine(fileName));
  return Turn::installed;
}

// How the update files' turns ended.
struct TurnsOutcome {
  // Memory ran out among them, once an installation may have been tried: the caller stores what
  // the run holds and then reports the failure, so that it does not cost the record.
  bool memoryRanOut = false;
  // Why the run stopped taking files before the end of the list, if it did.
  enum class Stop { none, interrupted, keyWentAway } stop = Stop::none;
  // After a stop: whether a file not tried may still hold an update for this key.
  bool updatesMayBeLeft = false;
  // Whether any file's turn wrote a line, and whether one of them was not installed.
  bool anyReported = false;
  bool anyNotInstalled = false;
};

// Every update file's turn, in list order, until a request to end the program comes or the key
// goes away: a key that is no longer there would refuse each of them in turn.
TurnsOutcome tryUpdateFiles(const std::string& v2cDirectory, KeyKnowledge& key, KeyRecord& record,
                            OutputFile& log, Console& console) {
  TurnsOutcome outcome;
  try {
    const std::vector<ListedFile> updateFiles = listFiles(v2cDirectory, "*");
    std::size_t next = 0;
    while (next < updateFiles.size() && outcome.stop == TurnsOutcome::Stop::none) {
      if (interruptionRequested()) {
        outcome.stop = TurnsOutcome::Stop::interrupted;
        break;
      }
      const Turn turn =
          tryUpdateFile(updateFiles[next++], outcome.anyNotInstalled, key, record, log, console);
      outcome.anyReported = outcome.anyReported || turn != Turn::passedOver;
      outcome.anyNotInstalled = outcome.anyNotInstalled || turn == Turn::notInstalled;
      if (!key.lostDuring.empty()) outcome.stop = TurnsOutcome::Stop::keyWentAway;
    }
    // A request during the last file's turn stops the run as well, with nothing left to try.
    if (outcome.stop == TurnsOutcome::Stop::none && interruptionRequested()) {
      outcome.stop = TurnsOutcome::Stop::interrupted;
    }
    if (outcome.stop != TurnsOutcome::Stop::none) {
      outcome.updatesMayBeLeft = mayHoldAnUpdateFor(updateFiles, next, key.keyId);
    }
  } catch (const std::bad_alloc&) {
    outcome.memoryRanOut = true;
  }
  return outcome;
}

// The line that names the file which holds the key's state, the one to send back to the vendor;
// nothing when no record of this run holds it under the C2V name.
void reportRecord(const KeyRecord& record, OutputFile& log, Console& console) {
  if (!record.stored()) return;
  report(log, console, messageText(Message::recordLine, {toWindows1251Name(record.path())}));
}

}  // namespace

void runUpdatePass(OutputFile& log, const std::string& c2vDirectory,
                   const std::string& v2cDirectory, Console& console) {
  KeyKnowledge key;
  key.state = readKeyInfo();

  pugi::xml_document keyDocument;
  const pugi::xml_parse_result parsed = loadC2vDocument(keyDocument, key.state.c_str());
  if (parsed.status != pugi::status_ok) {
    throw ErrorFile(
        messageText(Message::c2vXmlBroken, {std::to_string(parsed.offset), parsed.description()}) +
        messageText(Message::keyUntouchedTellTheVendor));
  }

  key.keyId = readKeyId(keyDocument, c2vIdPath);
  const std::string& keyId = key.keyId;
  if (keyId.empty()) {
    throw ErrorFile(messageText(Message::c2vIdMissing) +
                    messageText(Message::keyUntouchedTellTheVendor));
  }
  keyDocument.reset();

  const std::string keyIdLine = messageText(Message::keyIdLine, {toWindows1251Name(keyId)});
  log.write(keyIdLine.data(), keyIdLine.size());

  // The key id names the C2V file: one that cannot name a file inside "C2V" ends the run before
  // any installation, so that no key changes without a C2V file recording it.
  if (!isUsableKeyId(keyId)) {
    throw ErrorFile(messageText(Message::keyIdUnusable) +
                    messageText(Message::keyUntouchedTellTheVendor));
  }

  const std::string snapshotName = snapshotFileName(c2vDirectory, keyId, snapshotExtension);
  // The C2V file's place is made sure of before the key can change: its temporary file is created
  // now, so that a "C2V" that is no folder, a folder without write permission or a name too long
  // for the system ends the run with the key untouched. Resolved as every output file's path is, so
  // that a relative "C2V" is the current directory's.
  KeyRecord record(outputFilePath(nullptr, snapshotName));
  record.makePlace();

  TurnsOutcome turns;
  try {
    turns = tryUpdateFiles(v2cDirectory, key, record, log, console);

    // Asked once, however many installations failed: a key answers over USB, and a folder may
    // hold a hundred old updates that it refuses.
    if (key.uncertain) key.state = askKeyAgain(key, record);
    if (!record.holds(key.state)) record.store(key.state);
  } catch (const ErrorFile&) {
    // A run that ends early (no room for the next record) still names the file that holds the
    // key's state, where the key's state is known to be the one it holds.
    if (!key.uncertain) reportRecord(record, log, console);
    throw;
  }
  // A run that went through every file and found none for this key says so, before the line that
  // names the file to send.
  if (!turns.memoryRanOut && turns.stop == TurnsOutcome::Stop::none && !turns.anyReported) {
    report(log, console,
           messageText(Message::noUpdatesForTheKey,
                       {toWindows1251Name(v2cDirectory), shownKeyId(key.keyId)}));
  }
  reportRecord(record, log, console);

  if (turns.memoryRanOut) throw ErrorFile(messageText(Message::outOfMemory));
  // The key came back for the last question: its state is recorded; what was not installed is
  // left for the next run.
  if (turns.stop == TurnsOutcome::Stop::keyWentAway) {
    throw ErrorFile(messageText(Message::keyCameBack, {key.lostDuring}) +
                    (turns.updatesMayBeLeft ? messageText(Message::restNotInstalled) : "") +
                    messageText(Message::rerunToInstall));
  }
  if (turns.stop == TurnsOutcome::Stop::interrupted) {
    throw ErrorFile(messageText(turns.updatesMayBeLeft ? Message::interrupted
                                                       : Message::interruptedNothingLeft));
  }
}
