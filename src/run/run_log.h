// The run's part of the log: every line that a run stores in keyfreshen.log goes through here, so
// that the log never holds a gap that looks whole. A line that cannot reach the log (another
// program held it past the wait, the disk took only part of it, any other error) is the end of
// the run's lines there: the console says so once, with the cause, and no later line is tried,
// nor waits for the log. The lines stand on the console in any case; the key and its record do not
// depend on the log.
#pragma once

#include <ostream>
#include <string>

class OutputFile;

class RunLog {
 public:
  // `file`: the log, opened already (OutputFile::open). `console`: where the word about a log
  // that takes no more lines goes. Both must outlive the object.
  RunLog(OutputFile& file, std::ostream& console);

  // Appends `line` to the log, waiting for it as for any held file of the run. Does nothing once
  // the log takes no more lines.
  void write(const std::string& line);

  // The same without waiting: where another program holds the log at this moment, the line goes
  // in before the next one (write, flush), so that the word about a wait for another file never
  // waits for the log itself.
  void writeWithoutWaiting(const std::string& line);

  // Writes what writeWithoutWaiting left, waiting for the log.
  void flush();

  // False once a line could not reach the log, and for a log that the run could not open.
  bool takesLines() const { return takesLines_; }

  // Notes that the run could not open the log at all: the failure that says so ends the run, and
  // nothing is tried there again.
  void refuseLines() { takesLines_ = false; }

  const std::string& path() const;

 private:
  // Delivers `text`; false when the log did not take all of it.
  bool deliver(const std::string& text);
  // The log took part of a text, or none: no further line goes there.
  void giveUp();

  OutputFile& file_;
  std::ostream& console_;
  std::string pending_;
  bool takesLines_ = true;
};
