// The run's record of the key's state: the C2V file that goes back to the vendor, from which the
// next updates are issued. The key never changes without a record of its new state: before the
// first installation the state the key is in is stored, before each installation the room for the
// record that follows it is taken on the disk, and right after each installation its state is
// stored. A record is a whole text, written into a new temporary file, pushed through to the disk
// and renamed over the run's C2V name; a whole text is never deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "filesystem/file_replacement.h"
#include "run/messages.h"

class KeyRecord {
 public:
  // `path`: the run's C2V file, resolved.
  explicit KeyRecord(std::string path);
  ~KeyRecord();
  KeyRecord(const KeyRecord&) = delete;
  KeyRecord& operator=(const KeyRecord&) = delete;

  // Makes the temporary file of the first record now, so that a "C2V" that is no folder, a folder
  // without write permission or a name too long for the system shows before the key can change.
  // Throws ErrorFile when it cannot be made.
  void makePlace();

  // Before an installation from the update file `updateFileName` (as reports name it): stores
  // `presentState` as the record unless a record is stored already, and takes on the disk, in the
  // temporary file of the record that follows the installation, the room for a state larger than
  // `presentState`; the file holds no text until that record is stored. Throws ErrorFile when any
  // of it fails; the key is then untouched and the last record stands. Once it returns, the key
  // counts as changed.
  void prepareForInstallation(const std::string& presentState, const std::string& updateFileName);

  // Stores `state` as the run's record. Throws ErrorFile when the record could not take the C2V
  // name with its text on the disk, with a message that names what the system said and what to do.
  // Before any installation the key holds that state itself: the text goes, and the message says
  // that the key did not change. After one, the whole text is put in place under another name of
  // the C2V file's form, or, where even that is refused or another program holds the temporary
  // file, left in it, and the message names the file that holds it. A text that could not be
  // written whole goes, and the message says so; the record before it stands.
  void store(const std::string& state);

  // True when `state` is what the last record holds.
  bool holds(const std::string& state) const { return stored_ && lastStored_ == state; }

  // True while the last record of this run is under the C2V name: once one was stored, and until
  // a store fails (the key's state is then in the file that the failure names, or unrecorded).
  bool stored() const { return stored_; }

  const std::string& path() const { return path_; }

  // The room taken for a record that follows a state of `presentSize` bytes: a key's state grows
  // by what one update adds to it, a few kilobytes at most (a key's whole memory is some tens of
  // kilobytes, its text form a third more), so twice the present state and a mebibyte more is
  // room that no real update outgrows.
  static std::uint64_t roomFor(std::uint64_t presentSize);

  // The name of the C2V file's form under which a record goes when the C2V name refused it:
  // "<name>_<number>.C2V" for the C2V file "<name>.C2V".
  static std::string alternativeName(const std::string& path, int number);

  // True when `leftoverName`, a name in "C2V", is a temporary file that an earlier run left for
  // a record of the same key as the record `recordName` ("<key id>_<yymmdd-HHMMSS>.C2V"), made no
  // later than it: once that record is stored, the leftover holds nothing the key's newer record
  // lacks. Another key's leftover may be the only record of that key's last installation (a run
  // that could not place its record names it as the file to send) and is never superseded.
  static bool supersedes(const std::string& recordName, const std::string& leftoverName);

  // The message that ends the run when the room for the record after the installation from
  // `updateFileName` cannot be made for `error`.
  static std::string roomFailure(const std::string& path, const std::string& updateFileName,
                                 const SystemError& error);

 private:
  // Removes the temporary files that earlier runs cut short left in "C2V" for this key, which
  // this run's stored record supersedes; none of them is still at work, since this run holds its
  // key's lock.
  void removeLeftovers();

  // Makes `next_` an open temporary file, a new one unless it is open already; false (and no
  // `next_`) when none can be created.
  bool openNext();

  // The message of a record that failed as `firstLine` says, for `error`: what the system said, and
  // what to do, by whether the key may have changed.
  std::string failure(Message firstLine, const SystemError& error) const;

  std::string path_;
  std::unique_ptr<FileReplacement> next_;
  std::string lastStored_;
  bool stored_ = false;
  bool leftoversRemoved_ = false;
  // Why the last temporary file could not be made or filled.
  SystemError failure_;
  // True while `next_` holds the room for the record after an installation, ready for one.
  bool roomReady_ = false;
  // True once an installation may have been made: a record is no longer the state that the key
  // itself holds unchanged.
  bool keyMayHaveChanged_ = false;
};
