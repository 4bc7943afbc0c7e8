// The one file question of the simulated key that differs between the platforms. Paths are
// 8-bit texts in the platform's ANSI code page; under wine a Unix path works as well (wine
// reaches it through drive Z:). Replacing the key file and locking it are the program's own
// (files/file_replacement.h, files/file_lock.h).
#pragma once

#include <string>

// True when something, a file or a folder, exists at `path`.
bool pathExists(const std::string& path);
