#include "run/update_pass.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "filesystem/directories.h"
#include "filesystem/file_lists.h"
#include "filesystem/file_reading.h"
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
#include "run/run_log.h"
#include "text/name_text.h"
#include "text/console.h"

namespace {

const char snapshotExtension[] = ".C2V";
// How many of the files that hold no update the line about them names; the rest are counted.
constexpr std::size_t namedFilesWithoutAnUpdate = 5;

// The key's update information before anything was installed, with the key id that it holds put
// into `keyId`; the end of the run, the key untouched, when the key cannot give it or gives one
// without a key id.
std::string readKeyAtTheStart(std::string& keyId) {
  std::string info;
  const KeyStatus status = getKeyInfo(updateInfoFormat().c_str(), info);
  if (status != 0) {
    throw ErrorFile(messageText(Message::keyReadFailed, {StatusTexts().textOf(status)}) +
                    messageText(Message::keyUntouchedCheckTheKey));
  }
  pugi::xml_document keyDocument;
  const pugi::xml_parse_result parsed = loadC2vDocument(keyDocument, info.c_str());
  if (parsed.status != pugi::status_ok) {
    throw ErrorFile(
        messageText(Message::c2vXmlBroken, {std::to_string(parsed.offset), parsed.description()}) +
        messageText(Message::keyUntouchedTellTheVendor));
  }
  keyId = readKeyId(keyDocument, c2vIdPath);
  if (keyId.empty()) {
    throw ErrorFile(messageText(Message::c2vIdMissing) +
                    messageText(Message::keyUntouchedTellTheVendor));
  }
  return info;
}

void report(RunLog& log, Console& console, const std::string& line) {
  log.write(line);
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
    passedOver,      // no document can be in it: not a plain file, or gone since the listing
    noUpdate,        // read, but no update: not XML, or no key id where an update holds it
    otherKey,        // an update for another key
    forThisKey,      // an update for the run's key
    unreadable,      // it could not be read (`error` says why): it may be an update for the key
    cutShort,        // a request to end the program ended the wait for it: not read
    outOfMemory,     // memory ran out before it said whom it is for
    unopenableName,  // no name opens it (Windows), so nobody can tell whom it is for
  };
  Kind kind = Kind::passedOver;
  SystemError error;
};

// Reads the listed file `file` into `update` and tells whether it is an update for `keyId`. Only
// a file that was read and is not such an update is passed over: one that could not be read may
// be one. The bytes parsed are those of the one opening that was found to be a plain file: a FIFO
// at the name would hold a second opening until a writer came. Where the listing told the type
// already, a large folder costs no second question per file. A file that another program holds
// for a moment (a scanner that has just seen it) is waited for, until a request to end the program
// comes: the file is then left for the next run.
UpdateFileRead readUpdateFile(const ListedFile& file, const std::string& keyId,
                              pugi::xml_document& update) {
  UpdateFileRead read;
  if (!file.isOpenable) {
    read.kind = UpdateFileRead::Kind::unopenableName;
    return read;
  }
  try {
    HeldFileWaiting reading = heldFileWaiting();
    reading.stopWaiting = interruptionRequested;
    const ScopedHeldFileWaiting cutByARequest(std::move(reading));
    // The document takes the bytes over: they are read into memory of pugixml's own.
    const ByteMemory documentMemory{pugi::get_memory_allocation_function(),
                                    pugi::get_memory_deallocation_function()};
    FileReading bytes = readListedFile(file.path, file.isKnownPlainFile, documentMemory);
    switch (bytes.outcome) {
      case FileReading::Outcome::read: break;
      case FileReading::Outcome::notAFile:
      case FileReading::Outcome::gone: return read;
      case FileReading::Outcome::held:
        if (interruptionRequested()) {
          read.kind = UpdateFileRead::Kind::cutShort;
          return read;
        }
        read.kind = UpdateFileRead::Kind::unreadable;
        read.error = bytes.error;
        return read;
      case FileReading::Outcome::failed:
        read.kind = UpdateFileRead::Kind::unreadable;
        read.error = bytes.error;
        return read;
      case FileReading::Outcome::outOfMemory:
        read.kind = UpdateFileRead::Kind::outOfMemory;
        return read;
    }
    const std::size_t size = bytes.bytes.size();
    const pugi::xml_parse_result loaded = loadV2cDocument(update, bytes.bytes.takeOver(), size);
    if (loaded.status == pugi::status_out_of_memory) {
      read.kind = UpdateFileRead::Kind::outOfMemory;
      return read;
    }
    if (loaded.status != pugi::status_ok) {
      read.kind = UpdateFileRead::Kind::noUpdate;
      return read;
    }
    const std::string updateKeyId = readKeyId(update, v2cIdPath);
    if (updateKeyId.empty()) {
      read.kind = UpdateFileRead::Kind::noUpdate;
    } else {
      read.kind = updateKeyId == keyId ? UpdateFileRead::Kind::forThisKey
                                       : UpdateFileRead::Kind::otherKey;
    }
  } catch (const std::bad_alloc&) {
    read.kind = UpdateFileRead::Kind::outOfMemory;
  }
  return read;
}

// What became of one listed file in the run. Every ending, the advice after a refusal and the line
// about files without an update are read from the outcomes of the run's files.
enum class Outcome {
  notTried,          // its turn has not come, or a request to end the program cut it short
  left,              // not tried, and it may be an update for this key: one for it, or one that
                     // could not be read (asked without waiting, once the run stopped)
  passedOver,        // no document can be in it: a FIFO, a device, gone since the listing
  noUpdate,          // read, but no update: not XML, or no key id where an update holds it
  otherKey,          // an update for another key
  installed,         // the key took it
  alreadyInstalled,  // the key holds it already (meansAlreadyInstalled)
  notInstalled,      // an update for this key, or a file that could not be read, not installed:
                     // a line says why
};

bool anyOf(const std::vector<Outcome>& outcomes, Outcome outcome, std::size_t end = SIZE_MAX) {
  const auto last = outcomes.begin() + static_cast<std::ptrdiff_t>(std::min(end, outcomes.size()));
  return std::find(outcomes.begin(), last, outcome) != last;
}

// True when a file of the run was an update for this key, or may have been one, in any way.
bool anyForThisKey(const std::vector<Outcome>& outcomes) {
  return anyOf(outcomes, Outcome::installed) || anyOf(outcomes, Outcome::alreadyInstalled) ||
         anyOf(outcomes, Outcome::notInstalled) || anyOf(outcomes, Outcome::left);
}

// What the files whose turn did not come may be, once the run stopped taking files: read again
// without waiting for any, so that a stop costs no wait.
void judgeFilesNotTried(const std::vector<ListedFile>& files, std::vector<Outcome>& outcomes,
                        const std::string& keyId) {
  const ScopedHeldFileWaiting withoutWaiting(HeldFileWaiting{});
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (outcomes[i] != Outcome::notTried) continue;
    pugi::xml_document update;
    switch (readUpdateFile(files[i], keyId, update).kind) {
      case UpdateFileRead::Kind::passedOver: outcomes[i] = Outcome::passedOver; break;
      case UpdateFileRead::Kind::noUpdate: outcomes[i] = Outcome::noUpdate; break;
      case UpdateFileRead::Kind::otherKey: outcomes[i] = Outcome::otherKey; break;
      default: outcomes[i] = Outcome::left; break;
    }
  }
}

// One update file's turn: installs it when it is issued for the run's key and reports the
// outcome on the log and the console. A file for this key that cannot be prepared (nesting
// deeper than any real update, memory that runs out) or installed is that file's failure, as is a
// file that cannot be read (it may be an update for this key); none of them ends the run. Before
// the installation the record's room is made sure of, and right after a successful one the key's
// new state is stored, before its report line. A file whose turn a request to end the program cut
// short (in the wait for it, or before its installation) is not installed and stays not tried.
// `earlierFileNotInstalled`: a file before this one was not installed for another reason than
// that the key holds it already (the key's advice may point at it).
Outcome tryUpdateFile(const ListedFile& file, bool earlierFileNotInstalled, KeyKnowledge& key,
                      KeyRecord& record, RunLog& log, Console& console) {
  const std::string& fileName = file.name;
  pugi::xml_document update;
  const UpdateFileRead read = readUpdateFile(file, key.keyId, update);
  switch (read.kind) {
    case UpdateFileRead::Kind::forThisKey: break;
    case UpdateFileRead::Kind::passedOver: return Outcome::passedOver;
    case UpdateFileRead::Kind::noUpdate: return Outcome::noUpdate;
    case UpdateFileRead::Kind::otherKey: return Outcome::otherKey;
    case UpdateFileRead::Kind::cutShort: return Outcome::notTried;
    case UpdateFileRead::Kind::unopenableName:
      report(log, console,
             failureLines(fileName, messageText(Message::unopenableName),
                          messageText(Message::unopenableNameAdvice)));
      return Outcome::notInstalled;
    case UpdateFileRead::Kind::unreadable:
      report(log, console,
             failureLines(fileName, unreadableFileReason(read.error),
                          unreadableFileAdvice(read.error)));
      return Outcome::notInstalled;
    case UpdateFileRead::Kind::outOfMemory:
      report(log, console,
             failureLines(fileName, messageText(Message::fileOutOfMemory),
                          messageText(Message::fileOutOfMemoryAdvice)));
      return Outcome::notInstalled;
  }
  // Checked on the tree, before the install text (one tab per level on every line) is made.
  if (isNestedDeeperThan(update, deepestUpdateNesting) ||
      isIndentedBeyond(update, installIndentBound, installIndentPerElementBound)) {
    report(log, console,
           failureLines(fileName, messageText(Message::tooDeeplyNested),
                        messageText(Message::tooDeeplyNestedAdvice)));
    return Outcome::notInstalled;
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
    // A request that came since the file was read: the key is not handed the update, which is
    // left for the next run.
    if (interruptionRequested()) return Outcome::notTried;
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
    return Outcome::notInstalled;
  }

  // From here on the key may hold another state than the one the run holds, until the new one is
  // the run's own.
  key.uncertain = true;
  if (status != 0) {
    const std::string reason = StatusTexts().textOf(status);
    // A key may have taken the update and reported a failure all the same.
    if (meansKeyIsGone(status)) key.lostDuring = fileName;
    if (meansAnotherKeyMayAnswer(status)) {
      // Another key in the key's place refuses this key's update so too: the key is asked at
      // once. Where another key answers, the run ends as it ends for another key, and the file
      // gets no advice to turn to the vendor, who issued it rightly.
      try {
        key.state = askKeyAgain(key, record);
        key.uncertain = false;
        // The key's own state, which the refusal may have changed all the same.
        if (!record.holds(key.state)) record.store(key.state);
      } catch (const ErrorFile&) {
        report(log, console, failureLines(fileName, reason, ""));
        throw;
      }
    }
    report(log, console,
           failureLines(fileName, reason, installAdvice(status, earlierFileNotInstalled)));
    return meansAlreadyInstalled(status) ? Outcome::alreadyInstalled : Outcome::notInstalled;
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
  return Outcome::installed;
}

// How the update files' turns ended.
struct Turns {
  // The files of "V2C", in list order, and what became of each.
  std::vector<ListedFile> files;
  std::vector<Outcome> outcomes;
  // Memory ran out among them, once an installation may have been tried: the caller stores what
  // the run holds and then reports the failure, so that it does not cost the record.
  bool memoryRanOut = false;
  // Why the run stopped taking files before the end of the list, if it did.
  enum class Stop { none, interrupted, keyWentAway } stop = Stop::none;
};

// Every update file's turn, in list order, until a request to end the program comes or the key
// goes away: a key that is no longer there would refuse each of them in turn. After a stop, what
// the files not tried may be is judged.
Turns tryUpdateFiles(const std::string& v2cDirectory, KeyKnowledge& key, KeyRecord& record,
                     RunLog& log, Console& console) {
  Turns turns;
  try {
    FileList listing = listFiles(v2cDirectory, "*");
    // A listing cut short by an error (a failing medium, a share that went away) would pass over
    // the updates it did not deliver as if there were none: the run ends before any file is
    // tried, with the key untouched. Nothing is recorded, since the key holds the state it had;
    // the temporary file of the record goes with the record.
    if (!listing.isComplete()) {
      throw ErrorFile(v2cUnreadableMessage(toWindows1251Name(v2cDirectory), listing.error));
    }
    turns.files = std::move(listing.files);
    turns.outcomes.assign(turns.files.size(), Outcome::notTried);
    for (std::size_t next = 0; next < turns.files.size(); ++next) {
      if (interruptionRequested()) {
        turns.stop = Turns::Stop::interrupted;
        break;
      }
      turns.outcomes[next] =
          tryUpdateFile(turns.files[next], anyOf(turns.outcomes, Outcome::notInstalled, next), key,
                        record, log, console);
      if (!key.lostDuring.empty()) {
        turns.stop = Turns::Stop::keyWentAway;
        break;
      }
    }
    // A request during the last file's turn stops the run as well.
    if (turns.stop == Turns::Stop::none && interruptionRequested()) {
      turns.stop = Turns::Stop::interrupted;
    }
    if (turns.stop != Turns::Stop::none) judgeFilesNotTried(turns.files, turns.outcomes, key.keyId);
  } catch (const std::bad_alloc&) {
    turns.memoryRanOut = true;
  }
  return turns;
}

// The line that names the file which holds the key's state, the one to send back to the vendor;
// nothing when no record of this run holds it under the C2V name.
void reportRecord(const KeyRecord& record, RunLog& log, Console& console) {
  if (!record.stored()) return;
  report(log, console, messageText(Message::recordLine, {toWindows1251Name(record.path())}));
}

// The lines that say that "V2C" holds no update for the key, and name the files in it that hold
// no update of any key (not XML, no key id where an update holds it): a damaged update is among
// them, if there is one. Files for other keys, which a shared folder holds, are not named.
std::string noUpdateLines(const std::string& v2cDirectory, const std::string& keyId,
                          const Turns& turns) {
  std::string lines = messageText(Message::noUpdatesForTheKey,
                                  {toWindows1251Name(v2cDirectory), shownKeyId(keyId)});
  std::vector<const std::string*> names;
  for (std::size_t i = 0; i < turns.files.size(); ++i) {
    if (turns.outcomes[i] == Outcome::noUpdate) names.push_back(&turns.files[i].name);
  }
  if (names.empty()) return lines;
  lines += messageText(Message::filesWithoutAnUpdate, {std::to_string(names.size())});
  for (std::size_t i = 0; i < names.size() && i < namedFilesWithoutAnUpdate; ++i) {
    lines += messageText(Message::fileWithoutAnUpdate, {*names[i]});
  }
  if (names.size() > namedFilesWithoutAnUpdate) {
    lines += messageText(Message::moreFilesWithoutAnUpdate,
                         {std::to_string(names.size() - namedFilesWithoutAnUpdate)});
  }
  return lines;
}

// The line of a run whose stop came when no file for the key was left to try.
std::string stopWithNothingLeftLine(const std::vector<Outcome>& outcomes) {
  if (anyOf(outcomes, Outcome::notInstalled)) {
    return messageText(Message::interruptedSomeNotInstalled);
  }
  if (anyForThisKey(outcomes)) return messageText(Message::interruptedAllInstalled);
  return messageText(Message::interruptedNoneForTheKey);
}

}  // namespace

PassEnd runUpdatePass(RunLog& log, const std::string& c2vDirectory,
                      const std::string& v2cDirectory, Console& console,
                      const KeyLocking& lockKey) {
  KeyKnowledge key;
  // The key id says whose lock the run takes: runs for other keys go on beside it.
  std::string askedId;
  readKeyAtTheStart(askedId);
  log.write(messageText(Message::keyIdLine, {toWindows1251Name(askedId)}));

  // The key id names the C2V file and the key's lock: one that cannot name a file inside "C2V"
  // ends the run before any installation, so that no key changes without a C2V file recording it.
  if (!isUsableKeyId(askedId)) {
    throw ErrorFile(messageText(Message::keyIdUnusable) +
                    messageText(Message::keyUntouchedTellTheVendor));
  }
  lockKey(askedId);
  // Another run of this key may have changed it while this one waited, or since it asked: the
  // state that the run records first is read under the key's lock.
  key.state = readKeyAtTheStart(key.keyId);
  const std::string& keyId = key.keyId;
  if (keyId != askedId) {
    throw ErrorFile(messageText(Message::otherKeyAnswered, {shownKeyId(keyId)}) +
                    messageText(Message::keyUntouched) +
                    messageText(Message::otherKeyAdvice, {shownKeyId(askedId)}));
  }

  const std::string snapshotName = snapshotFileName(c2vDirectory, keyId, snapshotExtension);
  // The C2V file's place is made sure of before the key can change: its temporary file is created
  // now, so that a "C2V" that is no folder, a folder without write permission or a name too long
  // for the system ends the run with the key untouched. Resolved as every output file's path is, so
  // that a relative "C2V" is the current directory's.
  KeyRecord record(outputFilePath(nullptr, snapshotName));
  record.makePlace();

  Turns turns;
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
  const bool updatesLeft = anyOf(turns.outcomes, Outcome::left);
  // A stop that came when no file for the key was left costs nothing: the run ends as one that
  // went through every file, and says that the stop came.
  const bool stopWithNothingLeft = turns.stop == Turns::Stop::interrupted && !updatesLeft;
  if (!turns.memoryRanOut && stopWithNothingLeft) {
    report(log, console, stopWithNothingLeftLine(turns.outcomes));
  }
  // A run that went through every file and found none for this key says so, before the line that
  // names the file to send.
  if (!turns.memoryRanOut && (turns.stop == Turns::Stop::none || stopWithNothingLeft) &&
      !anyForThisKey(turns.outcomes)) {
    report(log, console, noUpdateLines(v2cDirectory, keyId, turns));
  }
  reportRecord(record, log, console);

  if (turns.memoryRanOut) throw ErrorFile(messageText(Message::outOfMemory));
  // The key came back for the last question: its state is recorded; what was not installed is
  // left for the next run.
  if (turns.stop == Turns::Stop::keyWentAway) {
    throw ErrorFile(messageText(Message::keyCameBack, {key.lostDuring}) +
                    (updatesLeft ? messageText(Message::restNotInstalled) : "") +
                    messageText(Message::rerunToInstall));
  }
  if (turns.stop == Turns::Stop::interrupted && updatesLeft) {
    throw ErrorFile(messageText(Message::interrupted));
  }
  return anyOf(turns.outcomes, Outcome::notInstalled) ? PassEnd::updatesNotInstalled
                                                      : PassEnd::everyUpdateInstalled;
}
