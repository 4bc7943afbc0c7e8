/*
 * Leaves the change itself to the platform functions; name_ keeps its own copy of the name for the
 * removal at the end.
 */
#include "support/scoped_environment.h"

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  if (value == nullptr) {
    removeEnvironmentVariable(name);
  } else {
    setEnvironmentVariable(name, value);
  }
}

ScopedEnvironment::~ScopedEnvironment() { removeEnvironmentVariable(name_.c_str()); }
