#include "keydocs/key_docs.h"

#include <sstream>

// Both paths live in this one file so that c2vIdPath, defined first, is also built first.
const ElementPath c2vIdPath = {"hasp_info", "haspscope", "hasp"};
const ElementPath v2cIdPath = {"hasp_info", "haspscope", "vendor", "hasp"};

pugi::xml_parse_result loadC2vDocument(pugi::xml_document& document, const char* c2vText) {
  // load_string measures the text with no check for null.
  return document.load_string(c2vText ? c2vText : "");
}

pugi::xml_parse_result loadV2cDocument(pugi::xml_document& document, const char* path) {
  if (!path) {
    // fopen is not defined for a null name; answer as for a name that cannot be opened.
    document.reset();
    pugi::xml_parse_result result;
    result.status = pugi::status_file_not_found;
    result.offset = 0;
    return result;
  }
  return document.load_file(path);
}

std::string readKeyId(pugi::xml_node node, const ElementPath& path) {
  // child() and attribute() give null handles when nothing matches, and every later step on a
  // null handle finds nothing, so a gap anywhere ends as the empty value.
  pugi::xml_node current = node.root();
  for (const std::string& name : path) current = current.child(name.c_str());
  return current.attribute("id").value();
}

std::string documentText(const pugi::xml_document& document) {
  std::stringstream text;
  document.save(text);
  return text.str();
}
