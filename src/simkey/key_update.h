// Updates of the simulated key (V2C documents): what `simkey issue` writes and what hasp_update
// checks. Our own layout under hasp_info/haspscope/vendor/hasp, where the vendor's documents keep
// the key id. A simulation, not security.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KeyUpdate {
  std::string keyId;
  std::uint64_t counter = 0;  // the key's update counter once the update is installed
  bool acknowledge = true;    // whether installing returns an acknowledgement
  std::vector<std::string> features;  // added to the key's features
};

// The update's integrity tag: 16 lowercase hexadecimal digits of a keyed digest over the
// update's values (key id, counter, acknowledgement, features in order) and `vendorCode`. It is
// computed from the values, not from the document's bytes, so an update still matches its tag
// after a program has parsed and re-serialised the document.
std::string updateTag(const KeyUpdate& update, const std::string& vendorCode);

// The V2C document of `update` carrying `tag`, lines ending in LF. `encoding` only names the
// encoding in the declaration; the text itself is what the update's values are (UTF-8 or 8-bit).
std::string v2cText(const KeyUpdate& update, const std::string& tag,
                    const char* encoding = "UTF-8");

// Reads an update document from text in the way of the key API: false when the text is not
// well-formed XML, lacks hasp_info/haspscope/vendor/hasp with a non-empty id, or lacks a readable
// update element (a counter, acknowledge "yes" or "no", features with non-empty ids). `tag` is
// empty when the document carries none.
bool readV2c(const char* text, KeyUpdate& update, std::string& tag);

// `utf8Text` as UTF-16LE bytes behind a byte-order mark; false when it is not valid UTF-8.
bool toUtf16le(const std::string& utf8Text, std::string& bytes);
