// Files put in place whole: written under a temporary name of this process's own beside the
// final name, then renamed over it in one step, so that a reader (another run included) finds
// either no file or a whole one, and two processes never write into one file.
#pragma once

#include <string>

// The temporary name for `path`, in the same directory: "<path>.<process id>.tmp". It ends in
// ".tmp", so that nothing that lists the directory for files of the final name's extension takes
// it for one of them, on Windows through its short name either.
std::string temporaryNameFor(const std::string& path);

// Renames `source` over `target` in one step, replacing a file that exists at `target` (POSIX
// rename; MoveFileExA with MOVEFILE_REPLACE_EXISTING). False when the system refused, as for a
// directory at `target`; `source` then stays.
bool renameOver(const std::string& source, const std::string& target);

// The id of the running process as decimal text; no other running process has it.
std::string processIdText();
