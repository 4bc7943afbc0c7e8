#include "simkey/key_update.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>

#include "keydocs/key_docs.h"

namespace {

KeyUpdate updateOf(const std::string& keyId, std::uint64_t counter, bool acknowledge,
                   std::vector<std::string> features) {
  KeyUpdate update;
  update.keyId = keyId;
  update.counter = counter;
  update.acknowledge = acknowledge;
  update.features = std::move(features);
  return update;
}

// What the program does to an update file before the key API sees it: parse it with the default
// options and write it back with pugixml's default indentation.
std::string reserialised(const std::string& text) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_string(text.c_str()));
  return documentText(document);
}

TEST(V2cText, PutsTheUpdateUnderTheVendorsKeyIdPath) {
  EXPECT_EQ(v2cText(updateOf("K&1", 3, true, {"5", "<9>"}), "0123456789abcdef"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hasp_info>\n"
            "  <haspscope>\n"
            "    <vendor>\n"
            "      <hasp id=\"K&amp;1\">\n"
            "        <update counter=\"3\" acknowledge=\"yes\" tag=\"0123456789abcdef\">\n"
            "          <feature id=\"5\" />\n"
            "          <feature id=\"&lt;9&gt;\" />\n"
            "        </update>\n"
            "      </hasp>\n"
            "    </vendor>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
  EXPECT_EQ(v2cText(updateOf("7", 1, false, {}), "00", "UTF-16"),
            "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
            "<hasp_info>\n"
            "  <haspscope>\n"
            "    <vendor>\n"
            "      <hasp id=\"7\">\n"
            "        <update counter=\"1\" acknowledge=\"no\" tag=\"00\" />\n"
            "      </hasp>\n"
            "    </vendor>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
}

TEST(UpdateTag, IsTheSameOnEveryBuild) {
  // Fixed values, so that an update issued by one build installs on the other.
  EXPECT_EQ(updateTag(updateOf("K-100", 1, true, {}), "keyfreshen-simulated-vendor"),
            "3d618c86ad1b9b80");
  EXPECT_EQ(updateTag(updateOf("\xCA\xEB\xFE\xF7", 42, false, {"5", "7"}), "other vendor"),
            "9013939c91e91bef");
}

TEST(UpdateTag, ChangesWithEveryValue) {
  const KeyUpdate base = updateOf("K-100", 5, true, {"1", "2"});
  const std::string baseTag = updateTag(base, "vendor");
  struct Variant {
    const char* what;
    KeyUpdate update;
    const char* vendorCode;
  };
  const Variant variants[] = {
      {"another key id", updateOf("K-101", 5, true, {"1", "2"}), "vendor"},
      {"another counter", updateOf("K-100", 6, true, {"1", "2"}), "vendor"},
      {"no acknowledgement", updateOf("K-100", 5, false, {"1", "2"}), "vendor"},
      {"a feature more", updateOf("K-100", 5, true, {"1", "2", "3"}), "vendor"},
      {"a feature less", updateOf("K-100", 5, true, {"1"}), "vendor"},
      {"features reordered", updateOf("K-100", 5, true, {"2", "1"}), "vendor"},
      {"a value moved between fields", updateOf("K-100", 5, true, {"12"}), "vendor"},
      {"another vendor", updateOf("K-100", 5, true, {"1", "2"}), "Vendor"},
  };
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.what);
    const std::string tag = updateTag(variant.update, variant.vendorCode);
    EXPECT_EQ(tag.size(), 16u);
    EXPECT_NE(tag, baseTag);
  }
}

const char* const oddIds[] = {
    "123",
    "it's \"quoted\" & <bracketed>",
    "C:\\keys/../x",
    "\xCA\xEB\xFE\xF7-1251",
    " blanks around ",
};

TEST(ReadV2c, ReadsBackWhatV2cTextWrote) {
  for (const char* id : oddIds) {
    SCOPED_TRACE(id);
    const KeyUpdate written = updateOf(id, 18446744073709551615ULL, false, {id, "2"});
    const std::string text = v2cText(written, "feedface00000000");
    // Directly, and after the program's re-serialisation.
    for (const std::string& form : {text, reserialised(text)}) {
      KeyUpdate read;
      std::string tag;
      ASSERT_TRUE(readV2c(form.c_str(), read, tag));
      EXPECT_EQ(read.keyId, written.keyId);
      EXPECT_EQ(read.counter, written.counter);
      EXPECT_EQ(read.acknowledge, written.acknowledge);
      EXPECT_EQ(read.features, written.features);
      EXPECT_EQ(tag, "feedface00000000");
    }
  }
}

// An update element inside the elements that lead to key id 1.
#define V2C_AROUND(update) \
  "<hasp_info><haspscope><vendor><hasp id=\"1\">" update "</hasp></vendor></haspscope></hasp_info>"

TEST(ReadV2c, AnUpdateWithoutTagIsReadWithAnEmptyTag) {
  KeyUpdate update;
  std::string tag = "before";
  ASSERT_TRUE(readV2c(V2C_AROUND("<update counter=\"1\" acknowledge=\"yes\"/>"), update, tag));
  EXPECT_EQ(tag, "");
}

struct MalformedCase {
  const char* what;
  const char* text;
};

const MalformedCase malformedCases[] = {
    // Not a document, or no key id where the vendor's documents keep it.
    {"empty", ""},
    {"not XML", "update 1"},
    {"not well-formed", "<hasp_info><haspscope>"},
    {"no vendor element",
     "<hasp_info><haspscope><hasp id=\"1\"><update counter=\"1\" acknowledge=\"yes\"/></hasp>"
     "</haspscope></hasp_info>"},
    {"the key in a second vendor element",
     "<hasp_info><haspscope><vendor/><vendor><hasp id=\"1\"><update counter=\"1\" "
     "acknowledge=\"yes\"/></hasp></vendor></haspscope></hasp_info>"},
    {"no id", "<hasp_info><haspscope><vendor><hasp><update counter=\"1\" acknowledge=\"yes\"/>"
              "</hasp></vendor></haspscope></hasp_info>"},
    {"an empty id", "<hasp_info><haspscope><vendor><hasp id=\"\"><update counter=\"1\" "
                    "acknowledge=\"yes\"/></hasp></vendor></haspscope></hasp_info>"},
    // A key id, but no readable update.
    {"no update element", V2C_AROUND("")},
    {"no counter", V2C_AROUND("<update acknowledge=\"yes\"/>")},
    {"a counter that is no number", V2C_AROUND("<update counter=\"one\" acknowledge=\"yes\"/>")},
    {"a negative counter", V2C_AROUND("<update counter=\"-1\" acknowledge=\"yes\"/>")},
    {"no acknowledge", V2C_AROUND("<update counter=\"1\"/>")},
    {"acknowledge neither yes nor no", V2C_AROUND("<update counter=\"1\" acknowledge=\"YES\"/>")},
    {"a feature without id",
     V2C_AROUND("<update counter=\"1\" acknowledge=\"yes\"><feature/></update>")},
};

TEST(ReadV2c, RefusesWhatIsNoUpdate) {
  for (const MalformedCase& row : malformedCases) {
    SCOPED_TRACE(row.what);
    KeyUpdate update;
    std::string tag;
    EXPECT_FALSE(readV2c(row.text, update, tag));
  }
}

struct Utf16Case {
  const char* what;
  std::string utf8Text;
  bool valid;
  std::string expected;
};

TEST(ToUtf16le, ConvertsUtf8AndRefusesEverythingElse) {
  const Utf16Case cases[] = {
      {"ASCII", "<a/>", true, std::string("\xFF\xFE<\0a\0/\0>\0", 10)},
      {"empty", "", true, "\xFF\xFE"},
      {"Cyrillic", "\xD0\x9A\xD1\x8F", true, "\xFF\xFE\x1A\x04\x4F\x04"},
      {"three bytes", "\xE2\x82\xAC", true, "\xFF\xFE\xAC\x20"},
      {"beyond 16 bits", "\xF0\x9F\x98\x80", true, std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)},
      {"Windows-1251 bytes", "\xCA\xEB\xFE\xF7", false, ""},
      {"a lone continuation byte", "a\x80", false, ""},
      {"cut short", "\xD0", false, ""},
      {"overlong", "\xC0\x80", false, ""},
      {"overlong in three bytes", "\xE0\x80\xAF", false, ""},
      {"a surrogate", "\xED\xA0\x80", false, ""},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, ""},
  };
  for (const Utf16Case& row : cases) {
    SCOPED_TRACE(row.what);
    std::string bytes = "before";
    EXPECT_EQ(toUtf16le(row.utf8Text, bytes), row.valid);
    EXPECT_EQ(bytes, row.valid ? row.expected : "before");
  }
}

}  // namespace
