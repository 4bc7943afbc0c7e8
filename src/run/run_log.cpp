#include "run/run_log.h"

#include "filesystem/held_files.h"
#include "filesystem/output_file.h"
#include "filesystem/system_error.h"
#include "run/messages.h"
#include "text/name_text.h"

RunLog::RunLog(OutputFile& file, std::ostream& console) : file_(file), console_(console) {}

const std::string& RunLog::path() const { return file_.path(); }

bool RunLog::deliver(const std::string& text) {
  return file_.write(text.data(), text.size()) == text.size();
}

void RunLog::giveUp() {
  takesLines_ = false;
  pending_.clear();
  SystemError cause = file_.writeError();
  if (cause.kind == SystemError::Kind::none) cause.kind = SystemError::Kind::other;
  console_ << messageText(Message::logTakesNoMoreLines,
                          {toWindows1251Name(file_.path()), systemErrorText(cause)})
           << std::flush;
}

void RunLog::write(const std::string& line) {
  if (!takesLines_) return;
  const bool delivered = pending_.empty() ? deliver(line) : deliver(pending_ + line);
  pending_.clear();
  if (!delivered) giveUp();
}

void RunLog::writeWithoutWaiting(const std::string& line) {
  if (!takesLines_) return;
  if (pending_.empty()) {
    const ScopedHeldFileWaiting withoutWaiting(HeldFileWaiting{});
    if (deliver(line)) return;
    // Another program holds the log for a moment: nothing of the line went in, and it goes in
    // with the next. Any other failure leaves a gap.
    if (file_.writeError().kind != SystemError::Kind::held) {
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
