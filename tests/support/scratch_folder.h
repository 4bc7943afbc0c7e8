// Test support: a temporary folder that a test owns and that is removed with everything in it
// when the test ends, plus small whole-file helpers.
#pragma once

#include <filesystem>
#include <string>

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder's path joined with a relative name.
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file as bytes; empty when it cannot be read.
std::string readBytes(const std::filesystem::path& file);
// Writes the bytes to a file, replacing it; creates missing parent folders.
void writeBytes(const std::filesystem::path& file, const std::string& bytes);
