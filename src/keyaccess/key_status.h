// KeyStatus: the key API's status as the key API returned it. 0 is success; every other value
// is a failure that StatusTexts (status_texts.h) words.
#pragma once

#include <cstdint>

using KeyStatus = std::int32_t;

constexpr KeyStatus keyStatusOk = 0;
// The key API's code for an invalid function parameter, which the bridge also returns of its
// own when an input is missing.
constexpr KeyStatus keyStatusInvalidParameter = 501;

// True for the statuses that say the key, or the way to it, is no longer there: the key not
// found (7), its driver not found (14), no connection to the licence manager on this machine (33),
// and a session broken off (39). A key pulled out of its port, or one whose driver or licence
// manager stopped, answers so; further requests would get the same answer until it is back.
constexpr bool meansKeyIsGone(KeyStatus status) {
  return status == 7 || status == 14 || status == 33 || status == 39;
}

// True for the statuses that say that the key holds the update already: installed before (54),
// or kept by the licence manager on this machine (65). Such a file is no update that the key lacks.
constexpr bool meansAlreadyInstalled(KeyStatus status) { return status == 54 || status == 65; }

// True for the status that says that the key is not the one the update is for (18, "Key with
// specified ID was not found"): what the key answers to an update for another key, and what
// another key that took the key's place answers to this key's update.
constexpr bool meansAnotherKeyMayAnswer(KeyStatus status) { return status == 18; }
