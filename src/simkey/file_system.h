// The few file operations of the simulated key that differ between the platforms. Paths are
// 8-bit texts in the platform's ANSI code page; under wine a Unix path works as well (wine
// reaches it through drive Z:).
#pragma once

#include <cstdio>
#include <string>

// True when something, a file or a folder, exists at `path`.
bool pathExists(const std::string& path);

// Pushes what was written to `file` through to the disk, so that a rename after it cannot leave
// an empty or partial file behind a power loss. False when the system refused.
bool flushToDisk(std::FILE* file);

// Renames `source` to `target` in one step, replacing a `target` that exists. Both lie in one
// folder; a reader sees either the old file or the new one, never a part of one.
bool replaceFile(const std::string& source, const std::string& target);
