// What the simulated key does differently on each platform: one file question, and the
// interruption of a test switch. Paths are
// 8-bit texts in the platform's ANSI code page; under wine a Unix path works as well (wine
// reaches it through drive Z:). Replacing the key file and locking it are the program's own
// (files/file_replacement.h, files/file_lock.h).
#pragma once

#include <string>

// True when something, a file or a folder, exists at `path`.
bool pathExists(const std::string& path);

// The environment variable of a test switch: when it is set and not empty, each update that the
// key installs is followed, before hasp_update returns, by the request to end the program that a
// user's Ctrl+C makes (SIGINT to the process on POSIX; a Ctrl+C event to the console on Windows,
// where the process has one). A test sees with it what a run does when interrupted while an
// installation is in flight.
inline constexpr char interruptAfterUpdateVariable[] = "SIMKEY_INTERRUPT_AFTER_UPDATE";

// Environment variables of a test switch: a key pulled out during a run. When
// SIMKEY_VANISH_AFTER_UPDATE is a number n of 1 or more, the key goes away after the n-th update
// that it installed in this process: every later call answers as a key that is not there (HASP
// Key not found), without the key file being touched. When SIMKEY_VANISH_FOR_CALLS is a number k
// of 1 or more as well, the key comes back after k calls have found it gone.
inline constexpr char vanishAfterUpdateVariable[] = "SIMKEY_VANISH_AFTER_UPDATE";
inline constexpr char vanishForCallsVariable[] = "SIMKEY_VANISH_FOR_CALLS";

// Environment variables of a test switch: another key attached in the place of the first during a
// run (a key replugged into another port, a second key). When SIMKEY_SWAP_AFTER_CALLS is a number
// n of 1 or more, every call of the key API after the n-th in this process (information requests
// and installations alike) talks to the key file that SIMKEY_SWAP_KEY_FILE names instead of
// SIMKEY_FILE's.
inline constexpr char swapAfterCallsVariable[] = "SIMKEY_SWAP_AFTER_CALLS";
inline constexpr char swapKeyFileVariable[] = "SIMKEY_SWAP_KEY_FILE";

// The environment variable of a test switch: a key that takes its time to install an update, as a
// real key does. When it is a number n of 1 or more, each installation holds the key (its key
// file's lock) for n milliseconds before it answers; nothing else changes.
inline constexpr char updateMillisecondsVariable[] = "SIMKEY_UPDATE_MILLISECONDS";

// Sends this process the request of a user's Ctrl+C.
void interruptAsAUserWould();
