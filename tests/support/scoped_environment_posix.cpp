/*
 * Changes this process's environment; the 1 lets setenv replace an existing value.
 */
#include <stdlib.h>

#include "support/scoped_environment.h"

void setEnvironmentVariable(const char* name, const char* value) { ::setenv(name, value, 1); }

void removeEnvironmentVariable(const char* name) { ::unsetenv(name); }
