#include "run/error_file.h"

#include <utility>

#include "files/output_file.h"

ErrorFile::ErrorFile(std::string message) : message_(std::move(message)) {}

ErrorFile::ErrorFile(std::string message, const OutputFile& file)
    : fileName_(file.path()), message_(std::move(message)) {}

std::string ErrorFile::reportText() const {
  if (fileName_.empty()) return message_ + "\r\n";
  return message_ + " Файл=\"" + fileName_ + "\"\r\n";
}
