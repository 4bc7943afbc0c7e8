// How Windows says that another program holds a file, for the Windows files and their tests only.
#pragma once

#include <string>

#include "filesystem/held_files.h"

// What the system error `error` of an opening of `path` means. A holder whose sharing forbids the
// opening gives a sharing or lock violation. "Access denied" is a holder's only where the file
// refuses even a look at its attributes, as a file whose deletion waits for its holder does; on a
// file that shows them it is the file's own (read-only, no permission), and where nothing is, the
// folder's. Any other error fails at once too. `error` stays the thread's last error.
HeldFileTry outcomeOfOpeningFailure(unsigned long error, const std::string& path);

// What the system error `error` of a rename over `path` or a deletion of it means (the file leaves
// its name). A file that another program has open refuses both with a sharing violation or with
// "access denied"; "access denied" is taken for a holder's unless the file is read-only or a
// folder, or nothing is there: those fail at once, as does any other error. `error` stays the
// thread's last error.
HeldFileTry outcomeOfRemovalFailure(unsigned long error, const std::string& path);
