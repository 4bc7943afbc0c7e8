// The key API of the simulated key: hasp_get_info, hasp_update and hasp_free over the key file
// that the environment variable SIMKEY_FILE names. It answers with the key API's status codes
// for the faults it can tell apart; it does not try to be the vendor's run-time (no sessions,
// no encryption, no licence manager, one key at a time).
#include <pugixml.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "filesystem/file_lock.h"
#include "filesystem/held_files.h"
#include "keyaccess/key_api.h"
#include "simkey/disk_filler.h"
#include "simkey/file_system.h"
#include "simkey/key_file.h"
#include "simkey/key_update.h"
#include "simkey/update_digest.h"

namespace {

constexpr std::int32_t statusOk = 0;
constexpr std::int32_t memoryAllocationFailed = 3;
constexpr std::int32_t keyNotFound = 7;
constexpr std::int32_t unrecognizedInfoFormat = 15;
constexpr std::int32_t invalidUpdateObject = 17;
constexpr std::int32_t keyIdNotFound = 18;
constexpr std::int32_t updateCheckFailed = 19;
constexpr std::int32_t invalidScope = 36;
constexpr std::int32_t storageWriteFailed = 43;
constexpr std::int32_t storageGarbage = 47;
constexpr std::int32_t updateAlreadyInstalled = 54;
constexpr std::int32_t earlierUpdateMissing = 55;
constexpr std::int32_t invalidParameter = 501;

// A number from the environment variable `name`; 0 when it is unset or no number of 1 or more.
long switchNumber(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return 0;
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  return *end == '\0' && number > 0 ? number : 0;
}

// The key pulled out and put back of the test switch (file_system.h), for this process.
class Presence {
 public:
  // False while the key is away; counts the call that finds it so.
  bool isThere() {
    if (!away_) return true;
    const long callsAway = switchNumber(vanishForCallsVariable);
    if (callsAway > 0 && ++callsFoundAway_ > callsAway) {
      away_ = false;
      return true;
    }
    return false;
  }

  // After each installed update.
  void noteInstalled() {
    const long after = switchNumber(vanishAfterUpdateVariable);
    if (after > 0 && ++installed_ == after) away_ = true;
  }

 private:
  long installed_ = 0;
  long callsFoundAway_ = 0;
  bool away_ = false;
};

Presence presence;

// The calls of the key API in this process so far, the one under way included.
long calls = 0;

// The key file of the attached key; false when none is attached (unset or empty). After the
// number of calls that the test switch names, the other key's.
bool attachedKeyPath(std::string& path) {
  const long swapAfter = switchNumber(swapAfterCallsVariable);
  const char* value = std::getenv(swapAfter > 0 && calls > swapAfter ? swapKeyFileVariable
                                                                     : "SIMKEY_FILE");
  if (value == nullptr || *value == '\0') return false;
  path = value;
  return true;
}

// Reads the key file at `path`. Statuses: 0 with `key` filled, 7 when nothing is there, 47 when
// something is there but no key file.
std::int32_t readKeyAt(const std::string& path, SimulatedKey& key) {
  switch (readKeyFile(path, key)) {
    case KeyFileRead::read: return statusOk;
    case KeyFileRead::missing: return keyNotFound;
    case KeyFileRead::unreadable: break;
  }
  return storageGarbage;
}

// The key file of the attached key, locked against every other call in this process or
// another until the object ends, so that one call's reading and replacing of the key file is
// never interleaved with another's: each update is installed once, and nothing is read from a
// state that another call is about to replace.
class AttachedKey {
 public:
  AttachedKey() {
    // No lock file is made beside a key that is not there.
    if (!attachedKeyPath(path_) || !pathExists(path_)) return;
    lock_ = std::make_unique<ExclusiveFileLock>(keyLockFileName(path_),
                                                ExclusiveFileLock::Wait::untilFree);
  }

  // Reads the key. Statuses: 0 with `key` filled, 7 when no key is attached, 43 when the lock
  // cannot be taken, 47 when the key file exists but is no key file.
  std::int32_t read(SimulatedKey& key) const {
    if (lock_ == nullptr) return keyNotFound;
    if (!lock_->held()) return storageWriteFailed;
    return readKeyAt(path_, key);
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<ExclusiveFileLock> lock_;
};

bool isScope(const char* scope) {
  pugi::xml_document document;
  return document.load_string(scope) &&
         std::strcmp(document.document_element().name(), "haspscope") == 0;
}

bool asksForUpdateInfo(const char* format) {
  pugi::xml_document document;
  if (!document.load_string(format)) return false;
  const pugi::xml_node element = document.document_element();
  return std::strcmp(element.name(), "haspformat") == 0 &&
         std::strcmp(element.attribute("format").value(), "updateinfo") == 0;
}

// A copy of `text` that hasp_free releases; null when memory runs out.
char* newApiText(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::int32_t getInfo(const char* scope, const char* format, const char* vendorCode, char** info) {
  ++calls;
  if (scope == nullptr || format == nullptr || vendorCode == nullptr || info == nullptr) {
    return invalidParameter;
  }
  if (!isScope(scope)) return invalidScope;
  if (!asksForUpdateInfo(format)) return unrecognizedInfoFormat;
  if (!presence.isThere()) return keyNotFound;
  const AttachedKey attached;
  SimulatedKey key;
  const std::int32_t status = attached.read(key);
  if (status != statusOk) return status;
  // A key answers only to its own vendor: to any other, no key is there.
  if (key.vendorCode != vendorCode) return keyNotFound;
  char* text = newApiText(c2vText(key));
  if (text == nullptr) return memoryAllocationFailed;
  *info = text;
  return statusOk;
}

std::int32_t installUpdate(const char* updateText, char** acknowledgement) {
  ++calls;
  if (updateText == nullptr || acknowledgement == nullptr) return invalidParameter;
  // Whatever the key then makes of it, the text as it arrived.
  recordUpdateDigest(updateText);
  if (!presence.isThere()) return keyNotFound;
  fillDiskAsTheSwitchSays();
  const AttachedKey attached;
  SimulatedKey key;
  const std::int32_t status = attached.read(key);
  if (status != statusOk) return status;

  // A real key takes its time over an update, during which it serves no other call.
  if (const long milliseconds = switchNumber(updateMillisecondsVariable)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  KeyUpdate update;
  std::string tag;
  if (!readV2c(updateText, update, tag)) return invalidUpdateObject;
  if (update.keyId != key.id) return keyIdNotFound;
  // The tag is keyed with the key's vendor code: an update of another vendor fails here too.
  if (tag != updateTag(update, key.vendorCode)) return updateCheckFailed;
  if (update.counter <= key.updateCounter) return updateAlreadyInstalled;
  if (update.counter - key.updateCounter > 1) return earlierUpdateMissing;

  key.updateCounter = update.counter;
  for (const std::string& feature : update.features) {
    bool known = false;
    for (const std::string& installed : key.features) known = known || installed == feature;
    if (!known) key.features.push_back(feature);
  }
  // The acknowledgement is made before the key changes, so that running out of memory leaves
  // the key as it was.
  std::unique_ptr<char, void (*)(void*)> text(nullptr, std::free);
  if (update.acknowledge) {
    text.reset(newApiText(c2vText(key)));
    if (text == nullptr) return memoryAllocationFailed;
  }
  if (!writeKeyFile(attached.path(), key)) return storageWriteFailed;
  if (text != nullptr) *acknowledgement = text.release();
  presence.noteInstalled();
  const char* interrupt = std::getenv(interruptAfterUpdateVariable);
  if (interrupt != nullptr && *interrupt != '\0') interruptAsAUserWould();
  return statusOk;
}

}  // namespace

// No exception may leave a function that C code calls: running out of memory anywhere inside
// is answered with the key API's status for it. A key answers at once: what the program that
// calls it waits for when another program holds one of its own files is none of the key's.
extern "C" std::int32_t KEYFRESHEN_KEY_API_CALL hasp_get_info(const char* scope, const char* format,
                                                              const char* vendorCode, char** info) {
  const ScopedHeldFileWaiting answersAtOnce(HeldFileWaiting{});
  try {
    return getInfo(scope, format, vendorCode, info);
  } catch (const std::bad_alloc&) {
    return memoryAllocationFailed;
  }
}

extern "C" std::int32_t KEYFRESHEN_KEY_API_CALL hasp_update(const char* update,
                                                            char** acknowledgement) {
  const ScopedHeldFileWaiting answersAtOnce(HeldFileWaiting{});
  try {
    return installUpdate(update, acknowledgement);
  } catch (const std::bad_alloc&) {
    return memoryAllocationFailed;
  }
}

extern "C" void KEYFRESHEN_KEY_API_CALL hasp_free(char* text) { std::free(text); }
