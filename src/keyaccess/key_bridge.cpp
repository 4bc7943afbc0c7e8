#include "keyaccess/key_bridge.h"

#include "keyaccess/key_api.h"
#include "keyaccess/key_vendor_code.h"

namespace {

// Selects the licence manager on the local machine. The key API gets these bytes exactly as they
// stand, blanks included; it is never rebuilt from parts.
constexpr char scopeDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><haspscope>    "
    "<license_manager hostname =\"localhost\" /></haspscope>";
static_assert(sizeof(scopeDocument) == 107 + 1, "the scope document is 107 bytes");

// Copies the text of a successful call. The copy comes first; `text` releases afterwards, in its
// destructor, so the release happens also when the copy throws.
KeyStatus keepText(KeyStatus status, const ApiText& text, std::string& output) {
  if (status == keyStatusOk && text.text() != nullptr) output.assign(text.text());
  return status;
}

}  // namespace

ApiText::~ApiText() {
  if (text_ != nullptr) {
    hasp_free(text_);
    text_ = nullptr;
  }
}

KeyStatus getKeyInfo(const char* format, std::string& info) {
  info.clear();
  ApiText text;
  if (format == nullptr) return keyStatusInvalidParameter;
  const KeyStatus status = hasp_get_info(scopeDocument, format, keyVendorCode, text.address());
  return keepText(status, text, info);
}

KeyStatus installKeyUpdate(const char* update, std::string& acknowledgement) {
  acknowledgement.clear();
  ApiText text;
  if (update == nullptr) return keyStatusInvalidParameter;
  const KeyStatus status = hasp_update(update, text.address());
  return keepText(status, text, acknowledgement);
}

std::string updateInfoFormat() { return "<haspformat format=\"updateinfo\"/>"; }
