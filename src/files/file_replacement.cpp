#include "files/file_replacement.h"

std::string temporaryNameFor(const std::string& path) {
  return path + "." + processIdText() + ".tmp";
}

FileReplacement::FileReplacement(const std::string& targetPath)
    : targetPath_(targetPath), temporaryPath_(temporaryNameFor(targetPath)) {
  file_ = std::fopen(temporaryPath_.c_str(), "wb");
  created_ = file_ != nullptr;
}

FileReplacement::~FileReplacement() {
  close();
  // A temporary file that never became the target holds no whole record unless the caller kept it.
  if (created_ && !placed_ && !kept_) std::remove(temporaryPath_.c_str());
}

bool FileReplacement::write(const std::string& bytes) {
  if (file_ == nullptr) return false;
  // A short block write or a flush that fails is a full disk: the stream's buffer may have
  // taken all the bytes and the system refused them only when they were flushed.
  bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() &&
               std::fflush(file_) == 0 && flushToDisk(file_);
  whole = std::fclose(file_) == 0 && whole;
  file_ = nullptr;
  written_ = whole;
  return whole;
}

bool FileReplacement::putInPlace() {
  if (!written_ || placed_) return false;
  placed_ = renameOver(temporaryPath_, targetPath_);
  return placed_;
}

void FileReplacement::close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}
