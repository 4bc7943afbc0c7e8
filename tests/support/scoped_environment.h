// Test support: an environment variable set for the length of a test, for code under test that
// reads its settings from the environment of its own process.
#pragma once

#include <string>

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
