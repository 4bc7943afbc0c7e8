/*
 * Keeps a failure's texts from construction on and joins them only when the report is asked for.
 */
#include "run/error_file.h"

#include <utility>

#include "filesystem/output_file.h"
#include "text/name_text.h"

ErrorFile::ErrorFile(std::string message) : message_(std::move(message)) {}

// Keeps its own string of the path, so the exception can outlive `file` during unwinding.
ErrorFile::ErrorFile(std::string message, const OutputFile& file, std::string advice)
    : fileName_(file.path()), message_(std::move(message)), advice_(std::move(advice)) {}

std::string ErrorFile::reportText() const {
  if (fileName_.empty()) return message_ + "\r\n";
  return message_ + " Файл=\"" + toWindows1251Name(fileName_) + "\"\r\n" + advice_;
}
