#include "simkey/key_update.h"

#include <pugixml.hpp>

#include <cstring>

#include "simkey/document_text.h"

namespace {

// 64-bit FNV-1a, a small digest that is plenty for a simulation and no protection at all.
class Digest {
 public:
  // Each field goes in with its length in front, so that no two different lists of fields
  // give the same stream of bytes.
  void addField(const std::string& field) {
    addBytes(std::to_string(field.size()) + ":");
    addBytes(field);
  }
  std::string hexText() const {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) text[15 - i] = digits[(value_ >> (4 * i)) & 0xF];
    return text;
  }

 private:
  void addBytes(const std::string& bytes) {
    for (const char c : bytes) {
      value_ ^= static_cast<unsigned char>(c);
      value_ *= 1099511628211ULL;
    }
  }
  std::uint64_t value_ = 14695981039346656037ULL;
};

}  // namespace

std::string updateTag(const KeyUpdate& update, const std::string& vendorCode) {
  Digest digest;
  // The vendor code goes in before and after the values, so that the tag depends on it whole.
  digest.addField(vendorCode);
  digest.addField(update.keyId);
  digest.addField(std::to_string(update.counter));
  digest.addField(update.acknowledge ? "yes" : "no");
  digest.addField(std::to_string(update.features.size()));
  for (const std::string& feature : update.features) digest.addField(feature);
  digest.addField(vendorCode);
  return digest.hexText();
}

std::string v2cText(const KeyUpdate& update, const std::string& tag, const char* encoding) {
  std::string text = std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n";
  text += "<hasp_info>\n";
  text += "  <haspscope>\n";
  text += "    <vendor>\n";
  text += "      <hasp id=\"" + xmlAttributeText(update.keyId) + "\">\n";
  text += "        <update counter=\"" + std::to_string(update.counter) + "\" acknowledge=\"" +
          (update.acknowledge ? "yes" : "no") + "\" tag=\"" + xmlAttributeText(tag) + "\"";
  if (update.features.empty()) {
    text += " />\n";
  } else {
    text += ">\n";
    for (const std::string& feature : update.features) {
      text += "          <feature id=\"" + xmlAttributeText(feature) + "\" />\n";
    }
    text += "        </update>\n";
  }
  text += "      </hasp>\n";
  text += "    </vendor>\n";
  text += "  </haspscope>\n";
  text += "</hasp_info>\n";
  return text;
}

bool readV2c(const char* text, KeyUpdate& update, std::string& tag) {
  pugi::xml_document document;
  if (!document.load_string(text)) return false;
  const pugi::xml_node hasp =
      document.child("hasp_info").child("haspscope").child("vendor").child("hasp");
  KeyUpdate parsed;
  parsed.keyId = hasp.attribute("id").value();
  if (parsed.keyId.empty()) return false;

  const pugi::xml_node element = hasp.child("update");
  if (!parseCounter(element.attribute("counter").value(), parsed.counter)) return false;
  const char* acknowledge = element.attribute("acknowledge").value();
  if (std::strcmp(acknowledge, "yes") == 0) {
    parsed.acknowledge = true;
  } else if (std::strcmp(acknowledge, "no") == 0) {
    parsed.acknowledge = false;
  } else {
    return false;
  }
  for (const pugi::xml_node feature : element.children("feature")) {
    const char* id = feature.attribute("id").value();
    if (*id == '\0') return false;
    parsed.features.emplace_back(id);
  }
  update = parsed;
  tag = element.attribute("tag").value();
  return true;
}

bool toUtf16le(const std::string& utf8Text, std::string& bytes) {
  std::string result = "\xFF\xFE";
  const auto unit = [&result](std::uint32_t value) {
    result += static_cast<char>(value & 0xFF);
    result += static_cast<char>(value >> 8);
  };
  const std::size_t size = utf8Text.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = static_cast<unsigned char>(utf8Text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      length = 1, code = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4, code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > size) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(utf8Text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) {
      return false;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      unit(0xD800 + (code >> 10));
      unit(0xDC00 + (code & 0x3FF));
    } else {
      unit(code);
    }
    i += length;
  }
  bytes.swap(result);
  return true;
}
