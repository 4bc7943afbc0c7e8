#include "simkey/key_file.h"

#include <pugixml.hpp>

#include <cstdio>
#include <utility>

#include "filesystem/file_replacement.h"
#include "simkey/document_text.h"
#include "simkey/file_system.h"

namespace {

// The whole content of a file; false when it cannot be opened or read (a folder, for one).
bool readFileBytes(const std::string& path, std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string content;
  char block[4096];
  std::size_t count = 0;
  while ((count = std::fread(block, 1, sizeof block, file)) > 0) content.append(block, count);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return false;
  bytes.swap(content);
  return true;
}

std::string keyFileText(const SimulatedKey& key) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<simulated_key id=\"" + xmlAttributeText(key.id) + "\" vendor_code=\"" +
          xmlAttributeText(key.vendorCode) + "\" update_counter=\"" +
          std::to_string(key.updateCounter) + "\"";
  if (key.features.empty()) return text + " />\n";
  text += ">\n";
  for (const std::string& feature : key.features) {
    text += "  <feature id=\"" + xmlAttributeText(feature) + "\" />\n";
  }
  return text + "</simulated_key>\n";
}

bool parseKeyFile(const std::string& bytes, SimulatedKey& key) {
  pugi::xml_document document;
  if (!document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8)) {
    return false;
  }
  const pugi::xml_node root = document.child("simulated_key");
  SimulatedKey parsed;
  parsed.id = root.attribute("id").value();
  parsed.vendorCode = root.attribute("vendor_code").value();
  if (parsed.id.empty() || parsed.vendorCode.empty()) return false;
  if (!parseCounter(root.attribute("update_counter").value(), parsed.updateCounter)) return false;
  for (const pugi::xml_node feature : root.children("feature")) {
    const char* id = feature.attribute("id").value();
    if (*id == '\0') return false;
    parsed.features.emplace_back(id);
  }
  key = std::move(parsed);
  return true;
}

}  // namespace

KeyFileRead readKeyFile(const std::string& path, SimulatedKey& key) {
  std::string bytes;
  if (!readFileBytes(path, bytes)) {
    return pathExists(path) ? KeyFileRead::unreadable : KeyFileRead::missing;
  }
  return parseKeyFile(bytes, key) ? KeyFileRead::read : KeyFileRead::unreadable;
}

bool writeKeyFile(const std::string& path, const SimulatedKey& key) {
  FileReplacement replacement(path, TemporaryName::processOwn);
  return replacement.write(keyFileText(key)) == FileReplacement::Written::whole &&
         replacement.putInPlace();
}

std::string keyLockFileName(const std::string& path) { return path + ".lock"; }

std::string c2vText(const SimulatedKey& key) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<hasp_info>\n";
  text += "  <haspscope>\n";
  text += "    <hasp id=\"" + xmlAttributeText(key.id) + "\">\n";
  text += "      <update_counter>" + std::to_string(key.updateCounter) + "</update_counter>\n";
  if (key.features.empty()) {
    text += "      <features />\n";
  } else {
    text += "      <features>\n";
    for (const std::string& feature : key.features) {
      text += "        <feature id=\"" + xmlAttributeText(feature) + "\" />\n";
    }
    text += "      </features>\n";
  }
  text += "    </hasp>\n";
  text += "  </haspscope>\n";
  text += "</hasp_info>\n";
  return text;
}
