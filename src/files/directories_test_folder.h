// Test support only: a fresh folder under the system's temporary directory, owned by one test
// and removed with everything in it when the object goes. Not a general temporary-file facility:
// names are plain ASCII and nothing guards against other processes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

class TestFolder {
 public:
  TestFolder() {
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path candidate =
          fs::temp_directory_path() / ("keyfreshen-test-" + std::to_string(random()));
      std::error_code error;
      if (fs::create_directory(candidate, error)) path_ = candidate.string();
    }
    if (path_.empty()) ADD_FAILURE() << "no temporary folder could be made";
  }
  ~TestFolder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // The folder, with the platform's own separators and no separator at the end.
  const std::string& path() const { return path_; }

  // `name` inside the folder, joined with the platform's own separator.
  std::string pathOf(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
  }

  // Creates or replaces the file `name` with exactly `bytes`; returns its path.
  std::string writeFile(const std::string& name, const std::string& bytes) const {
    const std::string path = pathOf(name);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(file.good()) << "cannot write " << path;
    return path;
  }

  std::string makeDirectory(const std::string& name) const {
    const std::string path = pathOf(name);
    EXPECT_TRUE(std::filesystem::create_directory(path)) << "cannot create " << path;
    return path;
  }

 private:
  std::string path_;
};

// The expected text on this platform, for behaviour that differs by design: Windows separates
// paths with a backslash (and takes '/' too), POSIX with '/' only.
inline std::string perPlatform(const char* posixText, const char* windowsText) {
  return std::filesystem::path::preferred_separator == '\\' ? windowsText : posixText;
}
