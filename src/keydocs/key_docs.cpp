#include "keydocs/key_docs.h"

#include <cstddef>
#include <cstdint>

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

namespace {

// Calls `visit(depth)` for every element in document order, the document element at depth 1,
// until `visit` answers false. Only the document node and elements have children in pugixml's
// tree, so the depth of a node counts the elements above it. pugixml parses and frees any depth
// without recursion; a recursive walk here would overflow the stack where the parser did not.
template <typename Visit>
void walkElements(const pugi::xml_document& document, Visit visit) {
  pugi::xml_node node = document.first_child();
  std::uint64_t depth = 1;
  while (node) {
    if (node.type() == pugi::node_element && !visit(depth)) return;
    if (node.first_child()) {
      node = node.first_child();
      ++depth;
      continue;
    }
    while (!node.next_sibling()) {
      node = node.parent();
      --depth;
      if (node == document) return;
    }
    node = node.next_sibling();
  }
}

}  // namespace

bool isNestedDeeperThan(const pugi::xml_document& document, std::size_t levels) {
  bool deeper = false;
  walkElements(document, [&](std::uint64_t depth) {
    deeper = depth > levels;
    return !deeper;
  });
  return deeper;
}

bool isIndentedBeyond(const pugi::xml_document& document, std::uint64_t tabs,
                      std::uint64_t tabsPerElement) {
  std::uint64_t indentation = 0;
  std::uint64_t elements = 0;
  walkElements(document, [&](std::uint64_t depth) {
    ++elements;
    indentation += depth - 1;
    return true;
  });
  return indentation > tabs && indentation > tabsPerElement * elements;
}

namespace {

// Gathers pugixml's output straight into a string. A string stream would hold the text in its
// buffer and once more in the copy that str() returns, twice the size of a large update, and
// when memory ran out it would only set its bad bit and leave the text cut short.
class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& text) : text_(text) {}
  void write(const void* data, std::size_t size) override {
    text_.append(static_cast<const char*>(data), size);
  }

 private:
  std::string& text_;
};

}  // namespace

std::string documentText(const pugi::xml_document& document) {
  std::string text;
  StringWriter writer(text);
  document.save(writer);
  return text;
}
