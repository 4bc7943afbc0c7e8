// KeyStatus: the key API's status as the key API returned it. 0 is success; every other value
// is a failure that StatusTexts (status_texts.h) words.
#pragma once

#include <cstdint>

using KeyStatus = std::int32_t;

constexpr KeyStatus keyStatusOk = 0;
// The key API's code for an invalid function parameter, which the bridge also returns of its
// own when an input is missing.
constexpr KeyStatus keyStatusInvalidParameter = 501;
