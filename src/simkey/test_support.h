// Test support for the simulated key's tests: a temporary folder of the test's own, whole-file
// reads and writes, and the environment variable that attaches a key.
#pragma once

#include <filesystem>
#include <string>

// A new, empty folder under the system's temporary folder, removed with its content at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The path of `name` inside the folder, with the platform's separators.
  std::string path(const std::string& name) const;

 private:
  std::filesystem::path root_;
};

// The whole content of a file; "(missing)" when it cannot be read, which no test writes.
std::string fileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

// Sets an environment variable for as long as it lives (null: removes it), then removes it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
};

// Platform parts. Windows' C runtime has no empty variable: there an empty value removes it.
void setEnvironmentVariable(const char* name, const char* value);
void removeEnvironmentVariable(const char* name);
