#include <stdlib.h>

#include <string>

#include "support/scoped_environment.h"

// _putenv changes the C runtime's copy, which getenv reads; "NAME=" removes the variable.
void setEnvironmentVariable(const char* name, const char* value) {
  _putenv((std::string(name) + "=" + value).c_str());
}

void removeEnvironmentVariable(const char* name) { _putenv((std::string(name) + "=").c_str()); }
