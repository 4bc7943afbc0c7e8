#include "filesystem/log_parts.h"

#include <cctype>
#include <ctime>
#include <new>

#include "filesystem/file_lists.h"
#include "filesystem/output_file.h"

namespace {

// Enough tries that only a folder full of planted names runs out of them.
constexpr int partNameTries = 64;

// The local time of the run's start, "yyyymmdd-HHMMSS": parts sort in the order their runs
// started, across centuries too.
std::string startStamp() {
  const std::time_t now = std::time(nullptr);
  char stamp[40] = "00000000-000000";
  if (now != static_cast<std::time_t>(-1)) {
    if (const std::tm* local = std::localtime(&now)) {
      if (std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local) == 0) stamp[0] = '\0';
    }
  }
  return stamp;
}

// True for a name that LogPart gives: only parts that runs made go into the log, not another
// file that someone put into the folder.
bool isPartName(const std::string& name) {
  const std::string shape = "ddddddddXddddddXhhhhhhhhhhhhhhhh.log";
  if (name.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    switch (shape[i]) {
      case 'd': if (!std::isdigit(c)) return false; break;
      case 'h': if (!std::isxdigit(c)) return false; break;
      case 'X': if (c != '-') return false; break;
      default: if (c != static_cast<unsigned char>(shape[i])) return false; break;
    }
  }
  return true;
}

}  // namespace

LogPart::LogPart(const std::string& folder) {
  const std::string stamp = startStamp();
  for (int i = 0; i < partNameTries; ++i) {
    path_ = folder + stamp + "-" + uniqueNamePart(static_cast<unsigned>(i)) + ".log";
    const NewFile outcome = createLogPart(path_, handle_);
    if (outcome == NewFile::created) return;
    lastError_ = lastSystemError();
    if (outcome == NewFile::failed) break;
  }
  handle_ = noHandle;
}

LogPart::~LogPart() {
  if (created()) closeFile(handle_);
}

bool LogPart::append(const std::string& bytes) {
  if (!created()) return false;
  if (appendToLogPart(handle_, bytes.data(), bytes.size())) return true;
  lastError_ = lastSystemError();
  return false;
}

std::size_t appendFinishedParts(const std::string& folder, const std::string& logPath) {
  std::size_t appended = 0;
  try {
    // What a listing cut short did not deliver waits for a later run.
    const FileList parts = listFiles(folder, "*.log");
    OutputFile log(nullptr, logPath);
    bool opened = false;
    for (const ListedFile& part : parts.files) {
      if (!part.isOpenable || !isPartName(fileNameOf(part.path))) continue;
      std::intptr_t handle = -1;
      if (openFinishedLogPart(part.path, handle) != PartOpening::finished) continue;
      std::string bytes;
      const bool read = readWholeFile(handle, bytes);
      closeFile(handle);
      if (!read) continue;
      if (!bytes.empty()) {
        // The bytes are the log's already: appended as they stand.
        if (!opened && !log.open("ab")) return appended;
        opened = true;
        if (log.write(bytes.data(), bytes.size()) != bytes.size()) return appended;
      }
      removeFile(part.path);
      ++appended;
    }
  } catch (const std::bad_alloc&) {
    // The parts not appended wait for a later run.
  }
  return appended;
}

bool holdsFinishedParts(const std::string& folder) {
  try {
    for (const ListedFile& part : listFiles(folder, "*.log").files) {
      if (!part.isOpenable || !isPartName(fileNameOf(part.path))) continue;
      std::intptr_t handle = -1;
      if (openFinishedLogPart(part.path, handle) != PartOpening::finished) continue;
      closeFile(handle);
      return true;
    }
  } catch (const std::bad_alloc&) {
  }
  return false;
}
