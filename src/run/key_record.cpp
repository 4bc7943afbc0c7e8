#include "run/key_record.h"

#include <cctype>
#include <new>
#include <utility>
#include <vector>

#include "filesystem/directories.h"
#include "filesystem/file_lists.h"
#include "filesystem/held_files.h"
#include "filesystem/path_rules.h"
#include "run/error_file.h"
#include "run/messages.h"
#include "text/name_text.h"

namespace {

// Alternative names tried before the record stays in its temporary file.
constexpr int alternativeNames = 9;

std::string shown(const std::string& path) { return toWindows1251Name(path); }

[[noreturn]] void fail(const std::string& message) { throw ErrorFile(message); }

// The line that names what the system said, where it said anything.
std::string causeLine(const SystemError& error) {
  if (error.kind == SystemError::Kind::none) return "";
  return messageText(Message::errorCause, {systemErrorText(error)});
}

}  // namespace

KeyRecord::KeyRecord(std::string path) : path_(std::move(path)) {}

KeyRecord::~KeyRecord() = default;

void KeyRecord::makePlace() {
  if (openNext()) return;
  // A plain file in the place of "C2V" (an update saved under that name, say) is named as such.
  std::string folder = path_.substr(0, path_.size() - fileNameOf(path_).size());
  while (!folder.empty() && isPathSeparator(folder.back())) folder.pop_back();
  SystemError cause;
  if (!folder.empty() && folderAccess(folder, cause) == FolderAccess::notAFolder) {
    fail(messageText(Message::c2vIsAFile, {shown(path_), shown(folder)}));
  }
  fail(messageText(Message::c2vPlaceFailed, {shown(path_)}));
}

bool KeyRecord::openNext() {
  // A temporary file that a store left closed or placed is not used again.
  if (!next_ || !next_->isOpen()) next_ = std::make_unique<FileReplacement>(path_);
  if (next_->created()) return true;
  failure_ = next_->lastError();
  next_.reset();
  return false;
}

std::uint64_t KeyRecord::roomFor(std::uint64_t presentSize) {
  return 2 * presentSize + 1024 * 1024;
}

std::string KeyRecord::alternativeName(const std::string& path, int number) {
  const std::size_t dot = path.rfind('.');
  return path.substr(0, dot) + "_" + std::to_string(number) + path.substr(dot);
}

void KeyRecord::prepareForInstallation(const std::string& presentState,
                                       const std::string& updateFileName) {
  // The record before the installation and the room for the one after it wait for a held file
  // one bound in all.
  const HeldFileWaitAllowance oneWait(1);
  // The first installation is preceded by a record of the state the key is in.
  if (!stored_) store(presentState);
  // Installations that the key refused leave the room as it was: a folder of a hundred old
  // updates costs no new temporary file and no new room for each of them. Only the room is taken
  // here, no text: the temporary file gets its text, and the one push to the disk that the text
  // needs, when the record after the installation is stored. A temporary file is never a record,
  // so a flush of it now would protect nothing; a run cut short before that record leaves it
  // empty or zeros, a leftover that the next run removes.
  if (!roomReady_) {
    if (openNext()) {
      if (next_->reserve(roomFor(presentState.size()))) {
        roomReady_ = true;
      } else {
        failure_ = next_->lastError();
        next_.reset();
      }
    }
    if (!roomReady_) fail(roomFailure(path_, updateFileName, failure_));
  }
  // From here on the caller installs: the key may change.
  keyMayHaveChanged_ = true;
}

std::string KeyRecord::roomFailure(const std::string& path, const std::string& updateFileName,
                                   const SystemError& error) {
  // A full disk is the common case and has a plain remedy; anything else is the disk's or the
  // system's own fault, named, so that the administrator looks there and not for space.
  if (error.kind == SystemError::Kind::noSpace) {
    return messageText(Message::roomNoSpace, {shown(path), updateFileName});
  }
  SystemError named = error;
  if (named.kind == SystemError::Kind::none) named.kind = SystemError::Kind::other;
  return messageText(Message::roomFailed, {shown(path), systemErrorText(named), updateFileName}) +
         c2vAdvice(named, Message::adviceEnds);
}

std::string KeyRecord::failure(Message firstLine, const SystemError& error) const {
  std::string message = messageText(firstLine, {shown(path_)}) + causeLine(error);
  if (keyMayHaveChanged_) return message + c2vAdvice(error, Message::adviceEndsWithTheRecord);
  return message + messageText(Message::keyUntouched) + c2vAdvice(error, Message::adviceEnds);
}

void KeyRecord::store(const std::string& state) {
  // Its temporary file, the rename and the other names wait for a held file one bound in all.
  const HeldFileWaitAllowance oneWait(1);
  roomReady_ = false;
  FileReplacement::Written written = FileReplacement::Written::notWhole;
  // A write that falls short (an error of the medium, a room that the system took back) is tried
  // once more in a new temporary file: the key may have changed already, and a passing fault must
  // not leave it without a record.
  for (int attempt = 0; attempt < 2 && written == FileReplacement::Written::notWhole; ++attempt) {
    if (!openNext()) {
      stored_ = false;
      fail(failure(Message::recordPlaceFailed, failure_));
    }
    written = next_->write(state);
    // A part of a text records nothing: it goes with its temporary file.
    if (written == FileReplacement::Written::notWhole) {
      failure_ = next_->lastError();
      next_.reset();
    }
  }
  // The record before it stands, but it may no longer be the key's state.
  if (written == FileReplacement::Written::notWhole) {
    stored_ = false;
    fail(failure(Message::recordWriteFailed, failure_));
  }
  const bool closed = next_->close();
  if (written == FileReplacement::Written::whole && closed && next_->putInPlace()) {
    next_.reset();
    lastStored_ = state;
    stored_ = true;
    try {
      removeLeftovers();
    } catch (const std::bad_alloc&) {
      // The record is stored; the leftovers wait for a later run.
    }
    return;
  }

  // The text is whole, but the disk did not confirm it or the C2V name refused it (a folder in
  // its place; on Windows a read-only file or one held open).
  const Message firstLine = written == FileReplacement::Written::whole && closed
                                ? Message::recordRefused
                                : Message::recordNotConfirmed;
  const SystemError error = next_->lastError();
  stored_ = false;  // the key's state is in the file named below, not under the C2V name
  // A key that has not changed holds its state itself: the text goes with its temporary file.
  if (!keyMayHaveChanged_) {
    next_.reset();
    fail(failure(firstLine, error));
  }
  // The text may be the only record of the key's state: it is put in place under another name,
  // which leaves the record before it under the C2V name as it was, and the run ends naming it.
  // A temporary file that another program holds takes no other name either: it stays as it is.
  std::string holder;
  for (int number = 1; number <= alternativeNames && holder.empty() && !next_->sourceHeld();
       ++number) {
    const std::string name = alternativeName(path_, number);
    if (next_->putInPlaceAs(name)) holder = name;
  }
  if (holder.empty()) {
    next_->keep();
    holder = next_->temporaryPath();
  }
  next_.reset();
  fail(messageText(firstLine, {shown(path_)}) + causeLine(error) +
       messageText(Message::recordKeptElsewhere, {shown(holder)}));
}

namespace {

// The key id and the time stamp ("yymmdd-HHMMSS") of a C2V file's name "<key id>_<stamp>.C2V",
// any case of the extension; false for a name of another form.
bool splitC2vName(const std::string& name, std::string& keyId, std::string& stamp) {
  const std::size_t stampLength = 13;  // yymmdd-HHMMSS
  const std::size_t extensionLength = 4;
  if (name.size() < 1 + 1 + stampLength + extensionLength) return false;
  const std::size_t extensionStart = name.size() - extensionLength;
  if (name[extensionStart] != '.' || std::toupper(static_cast<unsigned char>(name[extensionStart + 1])) != 'C' ||
      name[extensionStart + 2] != '2' ||
      std::toupper(static_cast<unsigned char>(name[extensionStart + 3])) != 'V') {
    return false;
  }
  const std::size_t stampStart = name.size() - extensionLength - stampLength;
  if (name[stampStart - 1] != '_') return false;
  for (std::size_t i = 0; i < stampLength; ++i) {
    const char c = name[stampStart + i];
    if (i == 6 ? c != '-' : (c < '0' || c > '9')) return false;
  }
  keyId = name.substr(0, stampStart - 1);
  stamp = name.substr(stampStart, stampLength);
  return true;
}

}  // namespace

bool KeyRecord::supersedes(const std::string& recordName, const std::string& leftoverName) {
  if (!isTemporaryC2vName(leftoverName)) return false;
  // "<C2V name>.<hex>.tmp": the C2V name the leftover was to become.
  const std::size_t uniqueDot = leftoverName.rfind('.', leftoverName.size() - 5);
  std::string leftoverKey, leftoverStamp, recordKey, recordStamp;
  if (!splitC2vName(leftoverName.substr(0, uniqueDot), leftoverKey, leftoverStamp) ||
      !splitC2vName(recordName, recordKey, recordStamp)) {
    return false;
  }
  // Stamps of one century compare as text; a later one (a clock set back since) is kept.
  return leftoverKey == recordKey && leftoverStamp <= recordStamp;
}

void KeyRecord::removeLeftovers() {
  if (leftoversRemoved_) return;
  leftoversRemoved_ = true;
  // Each leftover is removed only where nothing holds it: the record is stored, and one that
  // another program holds is left for a later run, without a wait.
  const ScopedHeldFileWaiting withoutWaiting(HeldFileWaiting{});
  const std::string recordName = fileNameOf(path_);
  const std::string folder = path_.substr(0, path_.size() - recordName.size());
  // A listing cut short by an error leaves the leftovers it did not deliver for a later run: each
  // one delivered is judged on its own name, so a part of the listing is as safe as the whole.
  // Only temporary files of C2V names can be superseded: a folder of years of records is listed
  // without a copy of each record's name.
  const FileList listing = listFiles(folder, "*", isTemporaryC2vName);
  for (const ListedFile& file : listing.files) {
    // This run's own temporary file is gone by now: a store ends with none.
    if (!file.isOpenable || !supersedes(recordName, fileNameOf(file.path))) continue;
    if (file.isKnownPlainFile || isPlainFile(file.path)) removeFile(file.path);
  }
}
