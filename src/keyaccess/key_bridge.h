// The bridge to the key API: the only code that calls it. Both operations return the key API's
// status unchanged, copy the text it returned into a string that the caller owns, and hand the
// key API's own memory back to it on every path. Nothing here prints or logs.
#pragma once

#include <string>

#include "keyaccess/key_status.h"

// Owns one text that the key API returned and gives it back through hasp_free exactly once, when
// the owner goes out of scope; a null pointer (nothing returned) is never given back. Never
// copied: two owners of one text would free it twice.
class ApiText {
 public:
  ApiText() = default;
  ~ApiText();
  ApiText(const ApiText&) = delete;
  ApiText& operator=(const ApiText&) = delete;

  // The pointer's address, for the key API call that fills it.
  char** address() { return &text_; }
  // The text, or null while the key API has returned none.
  const char* text() const { return text_; }

 private:
  char* text_ = nullptr;
};

// Asks the licence manager on this machine for information on the attached key, in the form that
// the `format` document names. `info` is emptied first and receives the text only with status 0.
// A null `format` gives 501 without calling the key API; an empty one is passed on as it is.
KeyStatus getKeyInfo(const char* format, std::string& info);

// Hands the update document `update` to the key API for installation. `acknowledgement` is
// emptied first and receives the key API's acknowledgement only with status 0 (it stays empty for
// an update issued without one). A null `update` gives 501 without calling the key API.
KeyStatus installKeyUpdate(const char* update, std::string& acknowledgement);

// The format document that asks for the key's update information (a C2V document), as a new
// string on each call.
std::string updateInfoFormat();
