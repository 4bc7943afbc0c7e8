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
