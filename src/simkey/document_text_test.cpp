#include "simkey/document_text.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

namespace {

struct EscapeCase {
  const char* value;
  const char* expected;
};

const EscapeCase escapeCases[] = {
    // Markup characters become entities.
    {"R&D", "R&amp;D"},
    {"<key>", "&lt;key&gt;"},
    {"say \"hi\"", "say &quot;hi&quot;"},
    // An apostrophe is safe between double quotes; slashes are plain characters.
    {"it's a/b\\c", "it's a/b\\c"},
    // Bytes below 32 become references, or a parser would turn them into blanks.
    {"a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
    {"\x01\x1F", "&#1;&#31;"},
    // 8-bit bytes (Windows-1251 "Ключ", then UTF-8 "Ключ") and DEL pass unchanged.
    {"\xCA\xEB\xFE\xF7", "\xCA\xEB\xFE\xF7"},
    {"\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87\x7F", "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87\x7F"},
    {"", ""},
};

TEST(XmlAttributeText, EscapesWhatAParserWouldChange) {
  for (const EscapeCase& row : escapeCases) {
    SCOPED_TRACE(row.value);
    const std::string text = xmlAttributeText(row.value);
    EXPECT_EQ(text, row.expected);
    // And a parser with its default options gives the very value back.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(("<a v=\"" + text + "\"/>").c_str()));
    EXPECT_STREQ(document.child("a").attribute("v").value(), row.value);
  }
}

struct CounterCase {
  const char* text;
  bool valid;
  std::uint64_t value;
};

const CounterCase counterCases[] = {
    {"0", true, 0},
    {"42", true, 42},
    {"007", true, 7},
    {"18446744073709551615", true, 18446744073709551615ULL},
    // Past 64 bits, signs, blanks, other characters, nothing.
    {"18446744073709551616", false, 0},
    {"99999999999999999999", false, 0},
    {"-1", false, 0},
    {"+1", false, 0},
    {" 1", false, 0},
    {"1 ", false, 0},
    {"1a", false, 0},
    {"0x10", false, 0},
    {"", false, 0},
};

TEST(ParseCounter, TakesDecimalDigitsWithin64Bits) {
  for (const CounterCase& row : counterCases) {
    SCOPED_TRACE(row.text);
    std::uint64_t counter = 12345;
    EXPECT_EQ(parseCounter(row.text, counter), row.valid);
    EXPECT_EQ(counter, row.valid ? row.value : 12345u);
  }
  std::uint64_t counter = 0;
  EXPECT_FALSE(parseCounter(nullptr, counter));
}

}  // namespace
