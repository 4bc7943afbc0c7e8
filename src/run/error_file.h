// ErrorFile is the exception of a failure that ends the run, not a file: thrown by value wherever
// a step of the run cannot go on, and caught by reference in the run frame only, which reports it
// on the console and in the log and ends the run with exit code 1. It names a file only where the
// failure concerns one (the log). The name is the one that the program's design gives it.
#pragma once

#include <string>

class OutputFile;

class ErrorFile {
 public:
  // A failure that names no file.
  explicit ErrorFile(std::string message);
  // A failure about `file`: the report names the file's full path, and `advice` follows it.
  ErrorFile(std::string message, const OutputFile& file, std::string advice = "");

  // The message, and the file part when there is a file (its path as Windows-1251), ended by
  // CR LF; then the advice, when there is one.
  std::string reportText() const;

  const std::string& fileName() const { return fileName_; }
  const std::string& message() const { return message_; }

 private:
  std::string fileName_;
  std::string message_;
  std::string advice_;
};
