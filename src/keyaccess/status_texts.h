// StatusTexts: the short English text of each key API status, which the update pass puts straight
// behind its own message. No text has a line end or a leading or trailing blank.
#pragma once

#include <map>

#include "keyaccess/key_status.h"

class StatusTexts {
 public:
  // Builds the table with all its rows; throws std::bad_alloc when memory runs out.
  StatusTexts();

  // The text of `status`, or "Unknown error" for a code without a row; never null. The texts
  // are constants that outlive the table.
  const char* textOf(KeyStatus status) const;

 private:
  std::map<KeyStatus, const char*> texts_;
};
