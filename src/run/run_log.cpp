#include "run/run_log.h"

#include <utility>

#include "filesystem/file_lock.h"
#include "filesystem/held_files.h"
#include "filesystem/log_parts.h"
#include "filesystem/output_file.h"
#include "filesystem/system_error.h"
#include "run/messages.h"
#include "text/name_text.h"
#include "text/console.h"

namespace {

// How often a run that has let its part go tries the log's lock once more, where parts whose runs
// have ended wait: a run that lets the lock go looks again itself, so a few rounds reach a quiet
// moment, and no run is kept at its end by others that keep ending.
constexpr int appendingRounds = 4;

}  // namespace

RunLog::RunLog(OutputFile& file, Console& console, std::string partsFolder,
               std::string lockPath)
    : file_(file),
      console_(console),
      partsFolder_(std::move(partsFolder)),
      lockPath_(std::move(lockPath)) {}

RunLog::~RunLog() = default;

const std::string& RunLog::path() const { return file_.path(); }

void RunLog::writeStraight(std::unique_ptr<ExclusiveFileLock> lock) {
  lock_ = std::move(lock);
  started_ = true;
  // Killed runs' lines come before this run's header: they were written before it. Their parts
  // wait for a later run rather than keep this one waiting for a held log.
  const ScopedHeldFileWaiting withoutWaiting(HeldFileWaiting{});
  appendFinishedParts(partsFolder_, file_.path());
}

void RunLog::writeIntoAPart() {
  started_ = true;
  auto part = std::make_unique<LogPart>(partsFolder_);
  if (part->created()) part_ = std::move(part);
}

bool RunLog::deliver(const std::string& text) {
  if (part_) return part_->append(toLogBytes(text));
  return file_.write(text.data(), text.size()) == text.size();
}

void RunLog::giveUp() {
  takesLines_ = false;
  pending_.clear();
  SystemError cause = part_ ? part_->lastError() : file_.writeError();
  if (cause.kind == SystemError::Kind::none) cause.kind = SystemError::Kind::other;
  console_ << messageText(Message::logTakesNoMoreLines,
                          {toWindows1251Name(file_.path()), systemErrorText(cause)})
           << Console::flush;
}

void RunLog::write(const std::string& line) {
  if (!takesLines_) return;
  pending_ += line;
  flush();
}

void RunLog::writeWithoutWaiting(const std::string& line) {
  if (!takesLines_) return;
  if (pending_.empty()) {
    const ScopedHeldFileWaiting withoutWaiting(HeldFileWaiting{});
    if (deliver(line)) return;
    // Another program holds the log for a moment: nothing of the line went in, and it goes in
    // with the next. Any other failure leaves a gap.
    if (part_ || file_.writeError().kind != SystemError::Kind::held) {
      giveUp();
      return;
    }
  }
  pending_ += line;
}

void RunLog::flush() {
  if (!takesLines_ || pending_.empty()) return;
  const bool delivered = deliver(pending_);
  pending_.clear();
  if (!delivered) giveUp();
}

void RunLog::appendWhileFree() {
  for (int round = 0; round < appendingRounds; ++round) {
    {
      const ExclusiveFileLock lock(lockPath_, ExclusiveFileLock::Wait::never);
      // The run that holds it appends the parts at its end, this one's among them.
      if (!lock.held()) return;
      appendFinishedParts(partsFolder_, file_.path());
    }
    // A run that let its part go while this one held the lock found it busy: it is this run's to
    // append.
    if (!holdsFinishedParts(partsFolder_)) return;
  }
}

void RunLog::finish() {
  if (finished_) return;
  finished_ = true;
  flush();
  // A run that never wrote the log (it could not open it, or its lock) leaves the others' parts to
  // the others.
  if (!started_) return;
  part_.reset();
  // The lines of every part are on the disk already: none of this waits for a held file, and a
  // part that does not go in now waits for a later run.
  const ScopedHeldFileWaiting withoutWaiting(HeldFileWaiting{});
  if (lock_) {
    appendFinishedParts(partsFolder_, file_.path());
    lock_.reset();
    if (!holdsFinishedParts(partsFolder_)) return;
  }
  appendWhileFree();
}
