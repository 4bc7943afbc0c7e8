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

// True when another program keeps the entry at `path` from being renamed or deleted now: it has
// the file open without sharing its deletion (an opening for deletion meets a sharing violation),
// or the file's deletion waits for its holder to close it (the file refuses even a look at its
// attributes). False for a file that nobody holds, a read-only file, a folder, an entry that the
// user may not delete, and nothing at `path`. The thread's last error stays as it was.
bool isHeldAgainstRemoval(const std::string& path);

// What the system error `error` of a rename or a deletion means, given whether a file that it
// concerns (the file deleted; a rename's source, or its target where one is there) is held
// against removal (isHeldAgainstRemoval). A sharing or lock violation is a holder's. "Access
// denied" is a holder's only where such a file is held; otherwise it is the file's own (read-only),
// a folder's at the name, or the folder's that forbids removing or making entries, and no wait
// mends it. Any other error fails at once too.
HeldFileTry outcomeOfRemovalFailure(unsigned long error, bool heldFileConcerned);
