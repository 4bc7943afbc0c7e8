#include "run/update_pass.h"

#include <pugixml.hpp>

#include <new>
#include <string>
#include <vector>

#include "filesystem/directories.h"
#include "filesystem/file_lists.h"
#include "filesystem/held_files.h"
#include "filesystem/output_file.h"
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

void report(OutputFile& log, std::ostream& console, const std::string& line) {
  log.write(line.data(), line.size());
  console << line << std::flush;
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

// What the run knows of the key as it goes through the update files.
struct KeyKnowledge {
  // The key's state as the run's last record should hold it: the update information, then the
  // acknowledgement of the latest successful installation.
  std::string state;
  // True when an installation after the last acknowledged one reported an error or lost its
  // acknowledgement: a key that took the update and then reported a failure holds another state
  // than `state`, so the key is asked again before the last record.
  bool uncertain = false;
  // The update file whose installation answered that the key is no longer there (meansKeyIsGone);
  // empty while none has. No further file is tried after it.
  std::string lostDuring;
};

// The message that ends the run when the key, asked for its state after installations, answered
// `status`: what became of the installation in flight, which file holds the state the key last
// confirmed, and what to do. `installedWithoutState` names an update that the key took without
// giving its new state.
std::string keyUnansweredMessage(KeyStatus status, const KeyKnowledge& key,
                                 const KeyRecord& record,
                                 const std::string& installedWithoutState) {
  std::string message = messageText(Message::keyReadFailed, {StatusTexts().textOf(status)});
  if (!installedWithoutState.empty()) {
    message += messageText(Message::keyInstalledWithoutState, {installedWithoutState});
  } else if (!key.lostDuring.empty()) {
    message += messageText(Message::keyInstallOutcomeUnknown, {key.lostDuring});
  }
  if (record.holds(key.state)) {
    message += messageText(Message::keyLastConfirmedState, {toWindows1251Name(record.path())});
  }
  return message + messageText(Message::keyCheckAndRerun);
}

// The key's state, asked once more after installations; the end of the run, with what the run
// knows, when the key does not answer.
std::string askKeyAgain(const KeyKnowledge& key, const KeyRecord& record,
                        const std::string& installedWithoutState = "") {
  std::string info;
  const KeyStatus status = getKeyInfo(updateInfoFormat().c_str(), info);
  if (status != 0) {
    throw ErrorFile(keyUnansweredMessage(status, key, record, installedWithoutState));
  }
  return info;
}

// One update file's turn: installs it when it is issued for `keyId` and reports the outcome on
// the log and the console; files that cannot be read or parsed and files for other keys are
// passed over without a word. A file for this key that cannot be prepared (nesting deeper than
// any real update, memory that runs out) or installed is that file's failure, as is a file
// without a name to open it by; none of them ends the run. Before the installation the record's
// room is made sure of, and right after a successful one the key's new state is stored, before
// its report line.
void tryUpdateFile(const ListedFile& file, const std::string& keyId, KeyKnowledge& key,
                   KeyRecord& record, OutputFile& log, std::ostream& console) {
  // Without a name to open it by, nobody can tell whom the file is for; it might be an update for
  // this key, so it is reported rather than passed over in silence.
  if (!file.isOpenable) {
    report(log, console,
           failureLines(file.name, messageText(Message::unopenableName),
                        messageText(Message::unopenableNameAdvice)));
    return;
  }
  // Opening a FIFO would wait for a writer that never comes: only plain files are loaded. Where the
  // listing told the type already, a large folder costs no second question per file.
  if (!file.isKnownPlainFile && !isPlainFile(file.path)) return;
  // A file that another program holds for a moment (a scanner that has just seen it) is waited
  // for; one still held past the bound fails to load below, as a file that cannot be opened.
  waitUntilReadable(file.path);
  pugi::xml_document update;
  std::string updateKeyId;
  try {
    if (loadV2cDocument(update, file.path.c_str()).status != pugi::status_ok) return;
    updateKeyId = readKeyId(update, v2cIdPath);
  } catch (const std::bad_alloc&) {
    // Memory ran out before the file said which key it is for: passed over, as a file that the
    // parser itself could not load for lack of memory.
    return;
  }
  if (updateKeyId.empty() || updateKeyId != keyId) return;

  const std::string& fileName = file.name;
  // Checked on the tree, before the install text (one tab per level on every line) is made.
  if (isNestedDeeperThan(update, deepestUpdateNesting) ||
      isIndentedBeyond(update, installIndentBound, installIndentPerElementBound)) {
    report(log, console,
           failureLines(fileName, messageText(Message::tooDeeplyNested),
                        messageText(Message::tooDeeplyNestedAdvice)));
    return;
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
    return;
  }

  if (status != 0) {
    // A key may have taken the update and reported a failure all the same.
    key.uncertain = true;
    if (meansKeyIsGone(status)) key.lostDuring = fileName;
    report(log, console,
           failureLines(fileName, StatusTexts().textOf(status), installAdvice(status)));
    return;
  }
  // An installation without acknowledgement leaves nothing to store: the key is asked. A key that
  // does not answer ends the run, but the installation happened and is reported first.
  if (acknowledgement.empty()) {
    key.uncertain = true;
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
}

// How the update files' turns ended.
struct TurnsOutcome {
  // Memory ran out among them, once an installation may have been tried: the caller stores what
  // the run holds and then reports the failure, so that it does not cost the record.
  bool memoryRanOut = false;
  // A request to end the program came while update files were still to be tried.
  bool filesLeftUntried = false;
  // The key went away during an installation while update files were still to be tried.
  bool filesLeftByTheKey = false;
};

// Every update file's turn, in list order, until a request to end the program comes or the key
// goes away: a key that is no longer there would refuse each of them in turn.
TurnsOutcome tryUpdateFiles(const std::string& v2cDirectory, const std::string& keyId,
                            KeyKnowledge& key, KeyRecord& record, OutputFile& log,
                            std::ostream& console) {
  TurnsOutcome outcome;
  try {
    const std::vector<ListedFile> updateFiles = listFiles(v2cDirectory, "*");
    for (std::size_t i = 0; i < updateFiles.size(); ++i) {
      if (interruptionRequested()) {
        outcome.filesLeftUntried = true;
        break;
      }
      tryUpdateFile(updateFiles[i], keyId, key, record, log, console);
      if (!key.lostDuring.empty()) {
        outcome.filesLeftByTheKey = i + 1 < updateFiles.size();
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    outcome.memoryRanOut = true;
  }
  return outcome;
}

// The line that names the file which holds the key's state, the one to send back to the vendor;
// nothing when no record of this run holds it under the C2V name.
void reportRecord(const KeyRecord& record, OutputFile& log, std::ostream& console) {
  if (!record.stored()) return;
  report(log, console, messageText(Message::recordLine, {toWindows1251Name(record.path())}));
}

}  // namespace

void runUpdatePass(OutputFile& log, const std::string& c2vDirectory,
                   const std::string& v2cDirectory, std::ostream& console) {
  KeyKnowledge key;
  key.state = readKeyInfo();

  pugi::xml_document keyDocument;
  const pugi::xml_parse_result parsed = loadC2vDocument(keyDocument, key.state.c_str());
  if (parsed.status != pugi::status_ok) {
    throw ErrorFile(
        messageText(Message::c2vXmlBroken, {std::to_string(parsed.offset), parsed.description()}) +
        messageText(Message::keyUntouchedTellTheVendor));
  }

  const std::string keyId = readKeyId(keyDocument, c2vIdPath);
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
    turns = tryUpdateFiles(v2cDirectory, keyId, key, record, log, console);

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
  reportRecord(record, log, console);

  if (turns.memoryRanOut) throw ErrorFile(messageText(Message::outOfMemory));
  // The key came back for the last question: its state is recorded, the rest waits.
  if (turns.filesLeftByTheKey) throw ErrorFile(messageText(Message::keyCameBack));
  if (turns.filesLeftUntried) throw ErrorFile(messageText(Message::interrupted));
  // The request came during the last file's turn, or before a turn of none: nothing was left.
  if (interruptionRequested()) throw ErrorFile(messageText(Message::interruptedNothingLeft));
}
