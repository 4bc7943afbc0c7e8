// The simulated key: one key's state, kept in a key file of our own XML format, and the C2V text
// that describes it. A simulation for tests and demonstrations, not security: anyone can read and
// edit the file, vendor code included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SimulatedKey {
  std::string id;          // any non-empty 8-bit text
  std::string vendorCode;  // the vendor code that the key answers to
  std::uint64_t updateCounter = 0;
  std::vector<std::string> features;  // in the order they were installed, each once
};

enum class KeyFileRead {
  read,        // the key is filled in
  missing,     // nothing exists at the path: no key is attached
  unreadable,  // something exists but cannot be read, or is not a key file
};

// Reads the key file at `path` into `key`; `key` is changed only when the result is `read`.
KeyFileRead readKeyFile(const std::string& path, SimulatedKey& key);

// Replaces the key file at `path` by the state of `key` in one step: the text goes into a
// temporary file beside it, which is then renamed over it, so that an interrupted write never
// leaves a half-written key. The temporary file is "<path>.<process id>.tmp" (temporaryNameFor
// with processIdText), so that two processes never write into one temporary file. False when the
// file could not be written; the old file is then as it was, and the temporary file is gone.
bool writeKeyFile(const std::string& path, const SimulatedKey& key);

// The lock file beside the key file at `path`, "<path>.lock": whoever reads the key and then
// replaces it holds an ExclusiveFileLock on it from before the reading to after the replacing.
std::string keyLockFileName(const std::string& path);

// The key's update information (C2V) as the key API returns it: the same bytes for the same
// state, with no time or other changing value, lines ending in LF.
std::string c2vText(const SimulatedKey& key);
