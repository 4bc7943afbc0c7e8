// The run's part of the log: every line that a run stores in keyfreshen.log goes through here.
//
// Runs for different keys may go at once from one program folder, and the log is theirs in common.
// One of them at a time writes the log itself, line by line, as it makes each line: the one that
// holds the log's lock ("keyfreshen.lock" beside it), taken without waiting at the run's start. A
// run that starts while another writes the log writes its lines into a part of its own
// (log_parts.h), which goes into the log whole once the run has ended, by that run itself where
// the log's lock is free then, else by the run that holds it, at that run's end. So each run's
// lines stand together under its own header, and a run that is killed leaves its lines in its part
// for the next run that writes the log.
//
// The log never holds a gap that looks whole: a line that cannot reach the log (another program
// held it past the wait, the disk took only part of it, any other error) is the end of the run's
// lines there. The console says so once, with the cause, and no later line is tried, nor waits
// for the log. The lines stand on the console in any case; the key and its record do not depend
// on the log.
#pragma once

#include <memory>
#include <string>

#include "text/console.h"

class ExclusiveFileLock;
class LogPart;
class OutputFile;

class RunLog {
 public:
  // `file`: the log, opened already (OutputFile::open). `console`: where the word about a log
  // that takes no more lines goes. `partsFolder`: the folder of the runs' parts (ending in its
  // separator). `lockPath`: the log's lock file. All must outlive the object.
  RunLog(OutputFile& file, Console& console, std::string partsFolder, std::string lockPath);
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // The run writes the log itself: it holds the log's lock, `lock`, to its end. What runs that
  // were killed left in their parts goes in first.
  void writeStraight(std::unique_ptr<ExclusiveFileLock> lock);

  // Another run writes the log: this run's lines go into a part of its own. Where no part can be
  // made, the lines go straight into the log, each of them whole.
  void writeIntoAPart();

  // Appends `line` to the log (or the run's part), waiting for the log as for any held file of
  // the run. Does nothing once the log takes no more lines.
  void write(const std::string& line);

  // The same without waiting: where another program holds the log at this moment, the line goes
  // in before the next one (write, flush), so that the word about a wait for another file never
  // waits for the log itself.
  void writeWithoutWaiting(const std::string& line);

  // Writes what writeWithoutWaiting left, waiting for the log.
  void flush();

  // At the run's end, once its last line is written: the run lets its part go, and where no other
  // run writes the log now, every part whose run has ended goes into the log (this run's too); a
  // run that wrote the log itself does the same before it lets the log's lock go.
  void finish();

  // False once a line could not reach the log, and for a log that the run could not open.
  bool takesLines() const { return takesLines_; }

  // Notes that the run could not open the log at all: the failure that says so ends the run, and
  // nothing is tried there again.
  void refuseLines() { takesLines_ = false; }

  const std::string& path() const;

 private:
  // Delivers `text`; false when the log (or the part) did not take all of it.
  bool deliver(const std::string& text);
  // The log took part of a text, or none: no further line goes there.
  void giveUp();
  // Appends the parts whose runs have ended, for as long as the log's lock is free and such parts
  // are there.
  void appendWhileFree();

  OutputFile& file_;
  Console& console_;
  std::string partsFolder_;
  std::string lockPath_;
  std::unique_ptr<ExclusiveFileLock> lock_;
  std::unique_ptr<LogPart> part_;
  std::string pending_;
  bool takesLines_ = true;
  // True once the run writes the log itself or into a part.
  bool started_ = false;
  bool finished_ = false;
};
