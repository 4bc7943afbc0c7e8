// Test support: a fresh folder under the system's temporary directory, owned by one test and
// removed with everything in it when the object goes, plus whole-file helpers. Not a general
// temporary-file facility: names are plain ASCII and nothing guards against other processes.
// Failures throw, so that a test cannot run on in a folder it does not have.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // The folder, with the platform's own separators and no separator at the end.
  const std::string& path() const { return text_; }
  const std::filesystem::path& root() const { return root_; }

  // `name` inside the folder, joined with the platform's own separator.
  std::filesystem::path operator/(const std::string& name) const { return root_ / name; }
  std::string pathOf(const std::string& name) const { return (root_ / name).string(); }

  // Creates or replaces the file `name` with exactly `bytes`; returns its path.
  std::string writeFile(const std::string& name, const std::string& bytes) const;
  // Creates the folder `name`, which must not exist yet; returns its path.
  std::string makeDirectory(const std::string& name) const;

 private:
  std::filesystem::path root_;
  std::string text_;
};

// The whole content of a file as bytes; empty when it cannot be read.
std::string readBytes(const std::filesystem::path& file);
// Writes the bytes to a file, replacing it; creates missing parent folders.
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

// The expected text on this platform, for behaviour that differs by design: Windows separates
// paths with a backslash (and takes '/' too), POSIX with '/' only.
inline std::string perPlatform(const char* posixText, const char* windowsText) {
  return std::filesystem::path::preferred_separator == '\\' ? windowsText : posixText;
}

// Makes `directory` the current directory for one test and goes back afterwards.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::filesystem::path& directory)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~ScopedCurrentDirectory() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
  }
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};
