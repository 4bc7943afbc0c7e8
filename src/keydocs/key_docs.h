// Key documents: the key's update information (C2V) and the update files (V2C), read with
// pugixml, the place of the key id in each, and the install text handed to the key API.
//
// The install text is pugixml's own writer output. An apostrophe inside an attribute value stays
// a plain apostrophe inside the double quotes rather than becoming "&apos;": any conforming XML
// reader, the key API's included, reads the same value from either form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

// Element names from the document node down to the element whose attribute "id" holds a key id.
// Names are compared byte for byte: letter case counts and a namespace prefix is part of the name.
using ElementPath = std::vector<std::string>;

// Where the key id sits in the key's update information: hasp_info / haspscope / hasp.
extern const ElementPath c2vIdPath;
// Where the key id sits in an update file: hasp_info / haspscope / vendor / hasp.
extern const ElementPath v2cIdPath;

// Parses the C2V text (zero-terminated, taken as UTF-8 without detection; other bytes pass
// unchanged) into `document`, discarding what it held. Never throws: a failure comes back as a
// status other than status_ok, with the position in bytes where the parser stopped (the text's
// length for a text without any element). A null text parses as an empty one.
pugi::xml_parse_result loadC2vDocument(pugi::xml_document& document, const char* c2vText);

// Reads the update file at `path` (8-bit, in the system's code page) into `document`, discarding
// what it held: pugixml's file load. UTF-16 and UTF-32 files are detected and converted to UTF-8.
// A file that cannot be opened gives status_file_not_found at position 0, as does a null path; a
// read failure status_io_error, a file too large for memory status_out_of_memory.
pugi::xml_parse_result loadV2cDocument(pugi::xml_document& document, const char* path);

// Parses the `size` bytes of an update file, read whole, into `document`, discarding what it held,
// exactly as the load from its path would have parsed the file: the same detection of the
// encoding, the same tree, status and position. `bytes` is memory from pugixml's allocation
// function (pugi::get_memory_allocation_function()) with room for one byte more after the file's
// bytes; the document takes it over on every path, failures included, and the caller no longer
// owns it. Memory that runs out in the conversion from UTF-16 or UTF-32 gives
// status_out_of_memory; null bytes give status_io_error at position 0.
pugi::xml_parse_result loadV2cDocument(pugi::xml_document& document, char* bytes,
                                       std::size_t size);

// The value of the attribute "id" at the end of `path`, walked from the document node of the
// tree that holds `node`, following only the first element of each name. Empty when any step
// finds nothing, the element has no "id", or its value is empty; never fails.
std::string readKeyId(pugi::xml_node node, const ElementPath& path);

// Nesting deeper than any real update reaches. The install text indents each element by one tab
// per level, so its size grows with the square of the depth: a file of 700 KB nested 100,000
// levels deep would give gigabytes.
constexpr std::size_t deepestUpdateNesting = 1000;

// True when an element of the document lies more than `levels` elements deep (the document
// element is at level 1). Walks the tree without recursion, so any depth is safe to ask about,
// and stops at the first element past the bound.
bool isNestedDeeperThan(const pugi::xml_document& document, std::size_t levels);

// A file within that depth can still put many elements far down: 1 MB of empty elements at level
// 999 would be indented by 250 million tabs. An install text is refused when its indentation
// passes both bounds: more tabs in all than `installIndentBound`, and more per element on average
// than `installIndentPerElementBound`. Real updates, however large, stay a few levels deep.
constexpr std::uint64_t installIndentBound = 16u << 20;
constexpr std::uint64_t installIndentPerElementBound = 8;

// True when the install text of the document would be indented by more than `tabs` tabs in all
// and by more than `tabsPerElement` per element on average (one tab per level below the
// document element on each element's line). Walks the tree without recursion.
bool isIndentedBeyond(const pugi::xml_document& document, std::uint64_t tabs,
                      std::uint64_t tabsPerElement);

// The install text: pugixml's indented UTF-8 rendering of the whole document (tab indent, LF line
// ends, the declaration "<?xml version=\"1.0\"?>" first, no byte-order mark, no comments).
// Throws std::bad_alloc when memory runs out; the text is never cut short.
std::string documentText(const pugi::xml_document& document);
