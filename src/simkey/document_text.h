// Text helpers shared by the simulated key's documents (key file, C2V, V2C), which it writes
// itself so that their bytes are fixed and the same on every build.
#pragma once

#include <cstdint>
#include <string>

// `value` ready to stand between double quotes in an XML attribute: "&", "<", ">" and the double
// quote as entities, and every byte below 32 as a decimal character reference, so that a parser
// gives back the very bytes (a literal tab or line end would come back as a blank). Bytes from
// 128 on pass unchanged: the texts are 8-bit, and an XML parser working in UTF-8 keeps them.
std::string xmlAttributeText(const std::string& value);

// Reads an update counter: decimal digits only, no sign or blank, within 64 bits.
bool parseCounter(const char* text, std::uint64_t& counter);
