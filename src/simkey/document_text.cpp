#include "simkey/document_text.h"

#include <limits>

std::string xmlAttributeText(const std::string& value) {
  std::string text;
  text.reserve(value.size());
  for (const char c : value) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&': text += "&amp;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      case '"': text += "&quot;"; break;
      default:
        if (byte < 32) {
          text += "&#" + std::to_string(byte) + ";";
        } else {
          text += c;
        }
    }
  }
  return text;
}

bool parseCounter(const char* text, std::uint64_t& counter) {
  if (text == nullptr || *text == '\0') return false;
  constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    const unsigned digit = static_cast<unsigned>(*c - '0');
    if (value > (largest - digit) / 10) return false;
    value = value * 10 + digit;
  }
  counter = value;
  return true;
}
