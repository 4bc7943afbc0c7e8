#include "filesystem/file_replacement.h"

#include <cctype>
#include <chrono>

namespace {

// Enough tries that only a folder full of planted names, or a system that gives no random bytes
// and the same fallback every time, runs out of them.
constexpr int randomNameTries = 64;

}  // namespace

// Random bytes from the system, or, where it gives none, the process id, the clock and a count,
// which still differ from try to try (exclusive creation keeps such a name safe, only no longer
// secret).
std::string uniqueNamePart(unsigned tryNumber) {
  unsigned char bytes[8] = {};
  if (!randomBytes(bytes, sizeof bytes)) {
    std::uint64_t mixed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (const char c : processIdText()) {
      mixed = mixed * 1099511628211ULL + static_cast<unsigned char>(c);
    }
    // Added last, the try number lands in the lowest byte, which becomes the first two digits: two
    // tries at the same clock reading still differ.
    mixed = mixed * 1099511628211ULL + tryNumber;
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mixed);
      mixed >>= 8;
    }
  }
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

namespace {

// Compares the characters just before `end`, so that a suffix can be looked for in the middle of a
// name too.
bool endsWithIgnoringCase(const std::string& text, std::size_t end, const char* suffix) {
  std::size_t length = 0;
  while (suffix[length] != '\0') ++length;
  // Without this, end - length would wrap around below.
  if (end < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[end - length + i]);
    if (std::tolower(c) != std::tolower(static_cast<unsigned char>(suffix[i]))) return false;
  }
  return true;
}

}  // namespace

std::string temporaryNameFor(const std::string& path, const std::string& uniquePart) {
  return path + "." + uniquePart + ".tmp";
}

// Reads the name from its right end: in "a.C2V.0f3a.tmp" uniqueEnd is 10 and dot is 5, the digits
// stand at 6 to 9, and ".C2V" must end at 5. A decimal process id passes as hexadecimal digits.
bool isTemporaryC2vName(const std::string& name) {
  if (!endsWithIgnoringCase(name, name.size(), ".tmp")) return false;
  const std::size_t uniqueEnd = name.size() - 4;
  const std::size_t dot = name.rfind('.', uniqueEnd - 1);
  // Refuses an empty unique part, as in "a.C2V..tmp", and the bare ".tmp", where uniqueEnd is 0.
  if (dot == std::string::npos || dot + 1 >= uniqueEnd) return false;
  for (std::size_t i = dot + 1; i < uniqueEnd; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return endsWithIgnoringCase(name, dot, ".C2V");
}

FileReplacement::FileReplacement(const std::string& targetPath, TemporaryName naming)
    : targetPath_(targetPath) {
  const int tries = naming == TemporaryName::random ? randomNameTries : 1;
  for (int i = 0; i < tries; ++i) {
    const std::string uniquePart = naming == TemporaryName::random
                                       ? uniqueNamePart(static_cast<unsigned>(i))
                                       : processIdText();
    temporaryPath_ = temporaryNameFor(targetPath, uniquePart);
    const NewFile outcome = createNewFile(temporaryPath_, handle_);
    if (outcome == NewFile::created) {
      created_ = true;
      return;
    }
    // A taken name goes on to the next try and leaves lastError_ alone; any other failure ends the
    // tries.
    if (outcome == NewFile::failed) {
      lastError_ = lastSystemError();
      break;
    }
  }
  handle_ = noHandle;
}

FileReplacement::~FileReplacement() {
  close();
  // A temporary file that never became the target holds no whole record unless the caller kept
  // it.
  if (created_ && placedPath_.empty() && !kept_) removeFile(temporaryPath_);
}

bool FileReplacement::reserve(std::uint64_t size) {
  if (handle_ == noHandle) return false;
  // The length may change here, so an earlier text no longer counts as whole until write runs
  // again.
  textWhole_ = false;
  if (extendFileTo(handle_, size)) return true;
  lastError_ = lastSystemError();
  return false;
}

FileReplacement::Written FileReplacement::write(const std::string& bytes) {
  textWhole_ = false;
  if (handle_ == noHandle) return Written::notWhole;
  if (!writeWholeFile(handle_, bytes)) {
    lastError_ = lastSystemError();
    return Written::notWhole;
  }
  // Set before the flush: a text that is notOnDisk can still be put in place.
  textWhole_ = true;
  if (flushToDisk(handle_)) return Written::whole;
  lastError_ = lastSystemError();
  return Written::notOnDisk;
}

bool FileReplacement::close() {
  if (handle_ == noHandle) return false;
  closedCleanly_ = closeFile(handle_);
  if (!closedCleanly_) lastError_ = lastSystemError();
  handle_ = noHandle;
  return closedCleanly_;
}

bool FileReplacement::putInPlace() {
  if (!textWhole_ || !placedPath_.empty()) return false;
  if (handle_ != noHandle) close();
  // Asks the member, not close(), which returns false for a file the caller has already closed.
  if (!closedCleanly_) return false;
  return renamed(renameOver(temporaryPath_, targetPath_), targetPath_);
}

bool FileReplacement::putInPlaceAs(const std::string& path) {
  if (!textWhole_ || !placedPath_.empty()) return false;
  if (handle_ != noHandle) close();
  return renamed(renameAsNew(temporaryPath_, path), path);
}

// A failure leaves placedPath_ empty, so another rename may be tried afterwards.
bool FileReplacement::renamed(Renamed outcome, const std::string& path) {
  sourceHeld_ = outcome == Renamed::sourceHeld;
  if (outcome != Renamed::done) {
    lastError_ = lastSystemError();
    return false;
  }
  placedPath_ = path;
  return true;
}
