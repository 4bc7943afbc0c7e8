#include "filesystem/held_files.h"

// Nobody holds a file against reading on POSIX: locks are advisory.
bool waitUntilReadable(const std::string&) { return true; }
