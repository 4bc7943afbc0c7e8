#include "keydocs/key_docs.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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

namespace {

bool isXmlSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// True when `text` of `length` bytes begins with `name`, its letters in either case.
bool startsWithName(const unsigned char* text, std::size_t length, const char* name) {
  for (std::size_t i = 0; name[i] != '\0'; ++i) {
    const unsigned char c = i < length ? text[i] : '\0';
    const bool letter = (name[i] >= 'a' && name[i] <= 'z');
    if (letter ? (c | 0x20) != static_cast<unsigned char>(name[i]) : c != name[i]) return false;
  }
  return true;
}

// True when the text begins with an XML declaration whose encoding is Latin-1 ("ISO-8859-1" or
// "latin1", letters in either case), found as pugixml finds it: from the seventh byte on, up to
// the first "?", the first "en" starts the encoding; blanks may stand around its "=", and its
// value stands in double quotes or apostrophes.
bool declaresLatin1(const unsigned char* data, std::size_t size) {
  if (size < 6 || std::memcmp(data, "<?xml", 5) != 0 || !isXmlSpace(data[5])) return false;
  for (std::size_t i = 6; i + 1 < size; ++i) {
    if (data[i] == '?') return false;
    if (data[i] != 'e' || data[i + 1] != 'n') continue;
    std::size_t at = i;
    if (size - at < 8 || std::memcmp(data + at, "encoding", 8) != 0) return false;
    at += 8;
    while (at < size && isXmlSpace(data[at])) ++at;
    if (at >= size || data[at] != '=') return false;
    ++at;
    while (at < size && isXmlSpace(data[at])) ++at;
    const unsigned char delimiter = at < size && data[at] == '"' ? '"' : '\'';
    if (at >= size || data[at] != delimiter) return false;
    ++at;
    // The value counts only when the delimiter follows the name at once.
    for (const char* name : {"iso-8859-1", "latin1"}) {
      const std::size_t length = std::strlen(name);
      if (startsWithName(data + at, size - at, name) && at + length < size &&
          data[at + length] == delimiter) {
        return true;
      }
    }
    return false;
  }
  return false;
}

// True when pugixml's automatic detection takes the bytes for UTF-8, which is what everything
// is but a text that begins with a byte-order mark of UTF-16 or UTF-32 or with "<" in one of
// them, in either byte order, or that declares Latin-1; fewer than four bytes are UTF-8.
bool detectedAsUtf8(const unsigned char* d, std::size_t size) {
  if (size < 4) return true;
  if ((d[0] == 0xFF && d[1] == 0xFE) || (d[0] == 0xFE && d[1] == 0xFF)) return false;
  if ((d[0] == '<' && d[1] == 0) || (d[0] == 0 && d[1] == '<')) return false;
  if (d[0] == 0 && d[1] == 0 && ((d[2] == 0xFE && d[3] == 0xFF) || (d[2] == 0 && d[3] == '<'))) {
    return false;
  }
  return !declaresLatin1(d, size);
}

}  // namespace

// pugixml's file load detects the encoding, then zero-terminates a UTF-8 text and hands it over
// one byte longer, and hands a text in any other encoding over as read. Where the parse ends, and
// so the position and at times the status of a failure at the text's end, follow from that. Its
// detection is not public, so it is followed here (detectedAsUtf8); the fuzz target holds this
// load to the file load on every input it makes.
pugi::xml_parse_result loadV2cDocument(pugi::xml_document& document, char* bytes,
                                       std::size_t size) {
  if (bytes == nullptr) {
    document.reset();
    pugi::xml_parse_result result;
    result.status = pugi::status_io_error;
    result.offset = 0;
    return result;
  }
  if (detectedAsUtf8(reinterpret_cast<const unsigned char*>(bytes), size)) {
    bytes[size] = '\0';
    return document.load_buffer_inplace_own(bytes, size + 1, pugi::parse_default,
                                            pugi::encoding_utf8);
  }
  return document.load_buffer_inplace_own(bytes, size, pugi::parse_default, pugi::encoding_auto);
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
