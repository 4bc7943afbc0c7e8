#include "keydocs/key_docs.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "support/test_folder.h"

namespace {

// The text in UTF-16 or UTF-32 of either byte order, for files that test encoding detection.
std::string utf16Bytes(const std::u16string& text, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

std::string utf32Bytes(const std::u32string& text, bool bigEndian) {
  std::string bytes;
  for (const char32_t unit : text) {
    for (int byte = 0; byte < 4; ++byte) {
      const int shift = bigEndian ? 24 - 8 * byte : 8 * byte;
      bytes += static_cast<char>((unit >> shift) & 0xFF);
    }
  }
  return bytes;
}

// The load of an update file's bytes as the update pass makes it: the bytes in pugixml's memory,
// with the byte after them free.
pugi::xml_parse_result loadV2cBytes(pugi::xml_document& document, const std::string& bytes) {
  char* memory = static_cast<char*>(pugi::get_memory_allocation_function()(bytes.size() + 1));
  if (memory == nullptr) throw std::bad_alloc();
  std::memcpy(memory, bytes.data(), bytes.size());
  return loadV2cDocument(document, memory, bytes.size());
}

}  // namespace

TEST(ReadKeyId, FollowsTheFirstMatchAtEachLevel) {
  const struct {
    const char* xml;
    const ElementPath* path;
    const char* keyId;
  } rows[] = {
      // the two paths on their own documents
      {"<hasp_info><haspscope><hasp id=\"123\"/></haspscope></hasp_info>", &c2vIdPath, "123"},
      {"<hasp_info><haspscope><vendor><hasp id=\"123\"/></vendor></haspscope></hasp_info>",
       &v2cIdPath, "123"},
      {"<hasp_info><other/><haspscope><x/><hasp type=\"HL\" id=\"5\"/></haspscope></hasp_info>",
       &c2vIdPath, "5"},
      // the first element of a name decides, even when it leads nowhere
      {"<hasp_info><haspscope/><haspscope><hasp id=\"1\"/></haspscope></hasp_info>", &c2vIdPath,
       ""},
      {"<hasp_info><haspscope><hasp id=\"1\"/><hasp id=\"2\"/></haspscope></hasp_info>",
       &c2vIdPath, "1"},
      {"<hasp_info><haspscope><hasp/><hasp id=\"2\"/></haspscope></hasp_info>", &c2vIdPath, ""},
      {"<hasp_info><haspscope><hasp id=\"1\" id=\"2\"/></haspscope></hasp_info>", &c2vIdPath, "1"},
      // missing levels, or elements at the wrong depth
      {"<hasp_info/>", &c2vIdPath, ""},
      {"<hasp_info><haspscope/></hasp_info>", &c2vIdPath, ""},
      {"<info><haspscope><hasp id=\"1\"/></haspscope></info>", &c2vIdPath, ""},
      {"<hasp_info><hasp id=\"1\"/></hasp_info>", &c2vIdPath, ""},
      {"<hasp_info><haspscope><x><hasp id=\"1\"/></x></haspscope></hasp_info>", &c2vIdPath, ""},
      {"<hasp_info><haspscope><hasp id=\"\"/></haspscope></hasp_info>", &c2vIdPath, ""},
      // the vendor level of update files
      {"<hasp_info><haspscope><hasp id=\"1\"/></haspscope></hasp_info>", &v2cIdPath, ""},
      {"<hasp_info><haspscope><vendor/><vendor><hasp id=\"1\"/></vendor></haspscope></hasp_info>",
       &v2cIdPath, ""},
      {"<hasp_info><haspscope><vendor><hasp id=\"1\"/></vendor></haspscope></hasp_info>",
       &c2vIdPath, ""},
      // letter case and namespace prefixes are part of the name; a default namespace is not
      {"<HASP_INFO><haspscope><hasp id=\"1\"/></haspscope></HASP_INFO>", &c2vIdPath, ""},
      {"<hasp_info><haspScope><hasp id=\"1\"/></haspScope></hasp_info>", &c2vIdPath, ""},
      {"<hasp_info><haspscope><hasp ID=\"1\"/></haspscope></hasp_info>", &c2vIdPath, ""},
      {"<hasp_info xmlns:k=\"urn:k\"><haspscope><k:hasp id=\"1\"/></haspscope></hasp_info>",
       &c2vIdPath, ""},
      {"<hasp_info xmlns:k=\"urn:k\"><haspscope><hasp k:id=\"1\"/></haspscope></hasp_info>",
       &c2vIdPath, ""},
      {"<hasp_info xmlns=\"urn:k\"><haspscope><hasp id=\"1\"/></haspscope></hasp_info>",
       &c2vIdPath, "1"},
      // the value as the parser delivers it: blanks kept, references decoded, tabs and line
      // ends as blanks, unknown entities and other bytes unchanged
      {"<hasp_info><haspscope><hasp id=\" 123 \"/></haspscope></hasp_info>", &c2vIdPath, " 123 "},
      {"<hasp_info><haspscope><hasp id='1&#50;&#x33;&amp;'/></haspscope></hasp_info>",
       &c2vIdPath, "123&"},
      {"<hasp_info><haspscope><hasp id=\"1\t2\r\n3\n4\"/></haspscope></hasp_info>", &c2vIdPath,
       "1 2 3 4"},
      {"<hasp_info><haspscope><hasp id=\"&key;\"/></haspscope></hasp_info>", &c2vIdPath, "&key;"},
      {"<hasp_info><haspscope><hasp id=\"\xC0\xFF\"/></haspscope></hasp_info>", &c2vIdPath,
       "\xC0\xFF"},
      // text, CDATA, comments, a declaration and a byte-order mark do not disturb the walk
      {"<hasp_info>text<!-- c --><haspscope><![CDATA[x]]><hasp id=\"9\"/>tail</haspscope>"
       "</hasp_info>",
       &c2vIdPath, "9"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE hasp_info><!-- c -->"
       "<hasp_info>\n  <haspscope>\n    <hasp id=\"9\"/>\n  </haspscope>\n</hasp_info>\n",
       &c2vIdPath, "9"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.xml);
    pugi::xml_document document;
    ASSERT_EQ(loadC2vDocument(document, row.xml).status, pugi::status_ok);
    EXPECT_EQ(readKeyId(document, *row.path), row.keyId);
  }
}

TEST(ReadKeyId, WalksFromTheDocumentOfAnyNode) {
  pugi::xml_document document;
  ASSERT_EQ(loadC2vDocument(document, "<hasp_info><haspscope><hasp id=\"7\"/></haspscope></hasp_info>")
                .status,
            pugi::status_ok);
  const pugi::xml_node inner = document.child("hasp_info").child("haspscope").child("hasp");
  ASSERT_TRUE(inner);
  EXPECT_EQ(readKeyId(inner, c2vIdPath), "7");
}

TEST(ReadKeyId, NullNodeOrEmptyDocumentGivesEmptyId) {
  EXPECT_EQ(readKeyId(pugi::xml_node(), c2vIdPath), "");
  EXPECT_EQ(readKeyId(pugi::xml_document(), v2cIdPath), "");
}

TEST(LoadC2vDocument, FailuresCarryStatusAndPosition) {
  const struct {
    const char* text;
    pugi::xml_parse_status status;
    std::ptrdiff_t offset;
  } rows[] = {
      // no element at all: the position is the text's length
      {"", pugi::status_no_document_element, 0},
      {"<?xml version=\"1.0\"?>", pugi::status_no_document_element, 21},
      {"  \n", pugi::status_no_document_element, 3},
      {"<!-- only a comment -->", pugi::status_no_document_element, 23},
      {"hasp_info", pugi::status_no_document_element, 9},
      // truncated: the position is where the parser stopped
      {"<hasp_info>", pugi::status_end_element_mismatch, 10},
      {"<hasp_info><haspscope><hasp id=\"1", pugi::status_bad_attribute, 32},
      {"<a x=\"1\"", pugi::status_bad_start_element, 7},
      {"<a><!-- x", pugi::status_bad_comment, 8},
      {"<a><![CDATA[x</a>", pugi::status_bad_cdata, 12},
      // malformed
      {"<hasp_info><haspscope></hasp_info>", pugi::status_end_element_mismatch, 24},
      {"<hasp_info id=1/>", pugi::status_bad_attribute, 14},
      {"<1a/>", pugi::status_unrecognized_tag, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    pugi::xml_document document;
    const pugi::xml_parse_result result = loadC2vDocument(document, row.text);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.offset, row.offset);
  }
}

TEST(LoadC2vDocument, DescriptionWordsTheStatus) {
  pugi::xml_document document;
  EXPECT_STREQ(loadC2vDocument(document, "").description(), "No document element found");
  EXPECT_STREQ(loadC2vDocument(document, "<a></b>").description(), "Start-end tags mismatch");
  EXPECT_STREQ(loadC2vDocument(document, "<a/>").description(), "No error");
}

TEST(LoadC2vDocument, NullTextParsesAsEmpty) {
  pugi::xml_document document;
  const pugi::xml_parse_result result = loadC2vDocument(document, nullptr);
  EXPECT_EQ(result.status, pugi::status_no_document_element);
  EXPECT_EQ(result.offset, 0);
}

TEST(LoadC2vDocument, DiscardsWhatTheDocumentHeld) {
  pugi::xml_document document;
  ASSERT_EQ(loadC2vDocument(document, "<hasp_info><haspscope><hasp id=\"1\"/></haspscope></hasp_info>")
                .status,
            pugi::status_ok);
  ASSERT_EQ(loadC2vDocument(document, "<other/>").status, pugi::status_ok);
  EXPECT_EQ(readKeyId(document, c2vIdPath), "");
  EXPECT_EQ(documentText(document), "<?xml version=\"1.0\"?>\n<other />\n");
}

TEST(LoadC2vDocument, CallersTextIsNotChanged) {
  const char text[] = "<a x=\"1&amp;2\">t\r\n</a>";
  pugi::xml_document document;
  ASSERT_EQ(loadC2vDocument(document, text).status, pugi::status_ok);
  EXPECT_STREQ(text, "<a x=\"1&amp;2\">t\r\n</a>");
}

TEST(LoadV2cDocument, FilesThatFailToLoad) {
  TestFolder folder;
  const struct {
    const char* name;
    std::string bytes;
    pugi::xml_parse_status status;
    std::ptrdiff_t offset;
  } rows[] = {
      {"empty.v2c", "", pugi::status_no_document_element, 0},
      {"binary.v2c", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
       pugi::status_no_document_element, 16},
      {"truncated.v2c", "<hasp_info><haspscope><vendor><hasp id=\"1", pugi::status_bad_attribute,
       40},
      {"malformed.v2c", "<hasp_info><haspscope></hasp_info>", pugi::status_end_element_mismatch,
       24},
      // the position counts bytes of the text converted to UTF-8: "<a>ключ</" is 13 bytes, and
      // a byte-order mark adds its 3 bytes in UTF-8
      {"utf16.v2c", utf16Bytes(u"<a>ключ</b>", false), pugi::status_end_element_mismatch, 13},
      {"utf16-bom.v2c", utf16Bytes(u"\xFEFF<a>ключ</b>", false), pugi::status_end_element_mismatch,
       16},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folder.writeFile(row.name, row.bytes);
    pugi::xml_document document;
    const pugi::xml_parse_result result = loadV2cDocument(document, path.c_str());
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.offset, row.offset);
    const pugi::xml_parse_result fromBytes = loadV2cBytes(document, row.bytes);
    EXPECT_EQ(fromBytes.status, row.status);
    EXPECT_EQ(fromBytes.offset, row.offset);
  }
}

// Where the parse ends decides the position, and at times the status, of a failure at the end of
// a text: the bytes of a file end where pugixml's load of the file ends. A UTF-8 text (whatever is
// not told otherwise, fewer than four bytes included) ends after one byte more than the file, a
// zero; a UTF-16 or UTF-32 text ends with its last whole unit, a Latin-1 text with its last byte.
TEST(LoadV2cDocument, BytesEndWhereTheFileLoadEnds) {
  const struct {
    const char* what;
    std::string bytes;
    pugi::xml_parse_status status;
    std::ptrdiff_t offset;
  } rows[] = {
      {"UTF-8 without an element", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
       pugi::status_no_document_element, 16},
      {"UTF-8 ending in a stray '<'", "<a/><", pugi::status_unrecognized_tag, 4},
      {"three bytes that would start UTF-16", "\xFF\xFEx", pugi::status_no_document_element, 3},
      {"UTF-16 with a byte left over", std::string("<\0a\0/\0>", 7), pugi::status_bad_start_element,
       2},
      {"UTF-32 with three bytes left over", std::string("<\0\0\0a\0\0\0/\0\0\0>\0\0", 15),
       pugi::status_bad_start_element, 2},
      {"Latin-1 without an element", "<?xml version='1.0' encoding='latin1'?>",
       pugi::status_no_document_element, 38},
      {"Latin-1 by its other name, blanks around '='", "<?xml version=\"1.0\" encoding = \"Iso-8859-1\"?>",
       pugi::status_no_document_element, 44},
      {"no Latin-1 for a name that goes on", "<?xml version='1.0' encoding='latin1x'?>",
       pugi::status_no_document_element, 40},
      {"no Latin-1 where the first \"en\" starts no encoding", "<?xml vers='en' encoding='latin1'?>",
       pugi::status_no_document_element, 35},
  };
  TestFolder folder;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = folder.writeFile("u.v2c", row.bytes);
    pugi::xml_document document;
    const pugi::xml_parse_result fromPath = loadV2cDocument(document, path.c_str());
    EXPECT_EQ(fromPath.status, row.status);
    EXPECT_EQ(fromPath.offset, row.offset);
    const pugi::xml_parse_result fromBytes = loadV2cBytes(document, row.bytes);
    EXPECT_EQ(fromBytes.status, row.status);
    EXPECT_EQ(fromBytes.offset, row.offset);
  }
}

TEST(LoadV2cDocument, NullBytesFailBeforeParsingAndDiscardTheTree) {
  pugi::xml_document document;
  ASSERT_EQ(loadC2vDocument(document, "<held/>").status, pugi::status_ok);
  const pugi::xml_parse_result result = loadV2cDocument(document, nullptr, 0);
  EXPECT_EQ(result.status, pugi::status_io_error);
  EXPECT_EQ(result.offset, 0);
  EXPECT_FALSE(document.first_child());
}

TEST(LoadV2cDocument, BytesReplaceWhatTheDocumentHeld) {
  pugi::xml_document document;
  ASSERT_EQ(loadC2vDocument(document, "<held/>").status, pugi::status_ok);
  ASSERT_EQ(loadV2cBytes(document, "<other/>").status, pugi::status_ok);
  EXPECT_EQ(documentText(document), "<?xml version=\"1.0\"?>\n<other />\n");
  EXPECT_EQ(loadV2cBytes(document, "").status, pugi::status_no_document_element);
  EXPECT_FALSE(document.first_child());
}

TEST(LoadV2cDocument, MissingFileIsNotFound) {
  TestFolder folder;
  pugi::xml_document document;
  ASSERT_EQ(loadC2vDocument(document, "<held/>").status, pugi::status_ok);
  const pugi::xml_parse_result result =
      loadV2cDocument(document, folder.pathOf("missing.v2c").c_str());
  EXPECT_EQ(result.status, pugi::status_file_not_found);
  EXPECT_EQ(result.offset, 0);
  EXPECT_STREQ(result.description(), "File was not found");
  EXPECT_FALSE(document.first_child());
}

TEST(LoadV2cDocument, NullPathIsNotFound) {
  pugi::xml_document document;
  ASSERT_EQ(loadC2vDocument(document, "<held/>").status, pugi::status_ok);
  const pugi::xml_parse_result result = loadV2cDocument(document, nullptr);
  EXPECT_EQ(result.status, pugi::status_file_not_found);
  EXPECT_EQ(result.offset, 0);
  EXPECT_FALSE(document.first_child());
}

TEST(LoadV2cDocument, DirectoryFailsBeforeParsing) {
  TestFolder folder;
  pugi::xml_document document;
  // Windows cannot open a directory as a file; POSIX opens it and fails to read it.
  const pugi::xml_parse_result result = loadV2cDocument(document, folder.path().c_str());
  EXPECT_NE(result.status, pugi::status_ok);
  EXPECT_EQ(result.offset, 0);
}

TEST(LoadV2cDocument, EveryEncodingGivesTheSameUtf8InstallText) {
  // The same update, with a non-ASCII text so that a missed conversion shows.
  const char* const utf8Xml =
      u8"<hasp_info><haspscope><vendor><hasp id=\"42\"/></vendor></haspscope>"
      u8"<note>ключ</note></hasp_info>";
  const std::u16string utf16Xml =
      u"<hasp_info><haspscope><vendor><hasp id=\"42\"/></vendor></haspscope>"
      u"<note>ключ</note></hasp_info>";
  const std::u32string utf32Xml =
      U"<hasp_info><haspscope><vendor><hasp id=\"42\"/></vendor></haspscope>"
      U"<note>ключ</note></hasp_info>";
  const char* const installText =
      u8"<?xml version=\"1.0\"?>\n"
      u8"<hasp_info>\n"
      u8"\t<haspscope>\n"
      u8"\t\t<vendor>\n"
      u8"\t\t\t<hasp id=\"42\" />\n"
      u8"\t\t</vendor>\n"
      u8"\t</haspscope>\n"
      u8"\t<note>ключ</note>\n"
      u8"</hasp_info>\n";

  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      // UTF-8, with and without a byte-order mark or a declaration
      {"utf8.v2c", utf8Xml},
      {"utf8-bom.v2c", "\xEF\xBB\xBF" + std::string(utf8Xml)},
      {"utf8-declared.v2c", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + std::string(utf8Xml)},
      // UTF-16 by its byte-order mark, or by the pattern of '<'
      {"utf16le-bom.v2c", utf16Bytes(u"\xFEFF" + utf16Xml, false)},
      {"utf16be-bom.v2c", utf16Bytes(u"\xFEFF" + utf16Xml, true)},
      {"utf16le.v2c", utf16Bytes(utf16Xml, false)},
      {"utf16be.v2c", utf16Bytes(utf16Xml, true)},
      {"utf16le-declared.v2c",
       utf16Bytes(u"\xFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + utf16Xml, false)},
      // UTF-32 likewise
      {"utf32le-bom.v2c", utf32Bytes(U"\xFEFF" + utf32Xml, false)},
      {"utf32be.v2c", utf32Bytes(utf32Xml, true)},
  };
  TestFolder folder;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folder.writeFile(row.name, row.bytes);
    pugi::xml_document document;
    ASSERT_EQ(loadV2cDocument(document, path.c_str()).status, pugi::status_ok);
    EXPECT_EQ(readKeyId(document, v2cIdPath), "42");
    EXPECT_EQ(documentText(document), installText);
    pugi::xml_document fromBytes;
    ASSERT_EQ(loadV2cBytes(fromBytes, row.bytes).status, pugi::status_ok);
    EXPECT_EQ(readKeyId(fromBytes, v2cIdPath), "42");
    EXPECT_EQ(documentText(fromBytes), installText);
  }
}

TEST(LoadV2cDocument, CommentIsNotInTheInstallText) {
  TestFolder folder;
  const std::string bytes =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- issued for key 42 -->\r\n"
      "<hasp_info><!-- inside --><haspscope/></hasp_info>\r\n";
  const std::string path = folder.writeFile("commented.v2c", bytes);
  pugi::xml_document document;
  ASSERT_EQ(loadV2cDocument(document, path.c_str()).status, pugi::status_ok);
  EXPECT_EQ(documentText(document),
            "<?xml version=\"1.0\"?>\n<hasp_info>\n\t<haspscope />\n</hasp_info>\n");
  ASSERT_EQ(loadV2cBytes(document, bytes).status, pugi::status_ok);
  EXPECT_EQ(documentText(document),
            "<?xml version=\"1.0\"?>\n<hasp_info>\n\t<haspscope />\n</hasp_info>\n");
}

TEST(LoadV2cDocument, LargeFileLoadsOrFailsForMemory) {
  const std::size_t dataSize = 40u << 20;
  TestFolder folder;
  std::string bytes = "<hasp_info><haspscope><vendor><hasp id=\"77\"/></vendor></haspscope><data>";
  bytes.append(dataSize, 'x');
  bytes += "</data></hasp_info>";
  const std::string path = folder.writeFile("large.v2c", bytes);

  for (const bool fromBytes : {false, true}) {
    SCOPED_TRACE(fromBytes ? "from its bytes" : "from its path");
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        fromBytes ? loadV2cBytes(document, bytes) : loadV2cDocument(document, path.c_str());
    if (result.status == pugi::status_out_of_memory) {
      EXPECT_EQ(result.offset, 0);
      continue;
    }
    ASSERT_EQ(result.status, pugi::status_ok) << result.description();
    EXPECT_EQ(readKeyId(document, v2cIdPath), "77");
    EXPECT_EQ(std::strlen(document.child("hasp_info").child("data").child_value()), dataSize);
  }
}

TEST(DocumentText, PugixmlIndentedRendering) {
  const struct {
    const char* xml;
    const char* installText;
  } rows[] = {
      // one element per line, tab indent, a blank before "/>", attributes in double quotes
      {"<a><b x='1'/><c>t</c></a>", "<?xml version=\"1.0\"?>\n<a>\n\t<b x=\"1\" />\n\t<c>t</c>\n</a>\n"},
      {"<hasp_info/>", "<?xml version=\"1.0\"?>\n<hasp_info />\n"},
      {"<a><b><c/></b></a>", "<?xml version=\"1.0\"?>\n<a>\n\t<b>\n\t\t<c />\n\t</b>\n</a>\n"},
      {"<a z=\"3\" b=\"2\" a=\"1\"/>", "<?xml version=\"1.0\"?>\n<a z=\"3\" b=\"2\" a=\"1\" />\n"},
      // the file's declaration, comments, instructions, document type and layout are gone
      {"<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<a/>",
       "<?xml version=\"1.0\"?>\n<a />\n"},
      {"<!DOCTYPE a><!-- c --><?pi x?><a><!-- inner --><b/></a>",
       "<?xml version=\"1.0\"?>\n<a>\n\t<b />\n</a>\n"},
      {"<a>\r\n  <b/>\r\n</a>", "<?xml version=\"1.0\"?>\n<a>\n\t<b />\n</a>\n"},
      // text and CDATA run on with what follows them
      {"<a>t<b/>u</a>", "<?xml version=\"1.0\"?>\n<a>t<b />u</a>\n"},
      {"<a><b>t</b>u<c/></a>", "<?xml version=\"1.0\"?>\n<a>\n\t<b>t</b>u<c />\n</a>\n"},
      {"<a><![CDATA[x<y]]><b/></a>", "<?xml version=\"1.0\"?>\n<a><![CDATA[x<y]]><b />\n</a>\n"},
      {"<a>x\r\ny\rz</a>", "<?xml version=\"1.0\"?>\n<a>x\ny\nz</a>\n"},
      // escapes in text
      {"<a>x &amp; y &lt; z &gt; w \"q\" 'p' &#x41;</a>",
       "<?xml version=\"1.0\"?>\n<a>x &amp; y &lt; z &gt; w \"q\" 'p' A</a>\n"},
      {"<a>&#1;&#31;&#9;</a>", "<?xml version=\"1.0\"?>\n<a>&#01;&#31;\t</a>\n"},
      {"<a>&unknown;</a>", "<?xml version=\"1.0\"?>\n<a>&amp;unknown;</a>\n"},
      // escapes in attribute values; the apostrophe and '>' stay plain inside the double quotes
      {"<a v=\"it's\" q='say \"hi\"' r=\"&lt;&amp;&gt;\"/>",
       "<?xml version=\"1.0\"?>\n<a v=\"it's\" q=\"say &quot;hi&quot;\" r=\"&lt;&amp;>\" />\n"},
      // a tab or line end in a value can only come from a reference, and stays one so that a
      // reader does not turn it into a blank
      {"<a v=\"&#1;1&#9;2&#10;3&#13;4\"/>",
       "<?xml version=\"1.0\"?>\n<a v=\"&#01;1&#09;2&#10;3&#13;4\" />\n"},
      // UTF-8 passes through
      {u8"<a v=\"ключ\">ключ</a>", u8"<?xml version=\"1.0\"?>\n<a v=\"ключ\">ключ</a>\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.xml);
    pugi::xml_document document;
    ASSERT_EQ(loadC2vDocument(document, row.xml).status, pugi::status_ok);
    EXPECT_EQ(documentText(document), row.installText);
  }
}

namespace {

// `levels` elements, each inside the one before, with `inside` in the innermost.
std::string nested(std::size_t levels, const std::string& inside = "") {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += "<e>";
  text += inside;
  for (std::size_t i = 0; i < levels; ++i) text += "</e>";
  return text;
}

}  // namespace

TEST(IsNestedDeeperThan, CountsElementLevelsFromTheDocumentElement) {
  const struct {
    const char* what;
    std::string xml;
    bool deeperThanThree;
  } cases[] = {
      {"no element", "", false},
      {"one element", "<a/>", false},
      {"three levels", nested(3), false},
      {"three levels with text, CDATA and a comment innermost", nested(3, "t<![CDATA[c]]><!--x-->"),
       false},
      {"four levels", nested(4), true},
      {"the deep branch after a wide shallow one", "<a><b/><b/><b/><c>" + nested(3) + "</c></a>",
       true},
      {"the deep branch first, then shallow siblings", "<a>" + nested(2) + "<b/><b/></a>", false},
      {"siblings at the bound", "<a><b><c/><c/><c/></b><b><c/></b></a>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pugi::xml_document document;
    document.load_string(c.xml.c_str());
    EXPECT_EQ(isNestedDeeperThan(document, 3), c.deeperThanThree);
  }
}

// The bound of update files: 1,000 levels pass, one more does not, and a file nested 100,000 levels
// deep (about 700 KB) is parsed, walked and freed without exhausting the stack.
TEST(IsNestedDeeperThan, UpdateBoundAndAHostileDepth) {
  const struct {
    std::size_t levels;
    bool tooDeep;
  } cases[] = {{1000, false}, {1001, true}, {100000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    pugi::xml_document document;
    ASSERT_EQ(document.load_string(nested(c.levels).c_str()).status, pugi::status_ok);
    EXPECT_EQ(isNestedDeeperThan(document, deepestUpdateNesting), c.tooDeep);
  }
}

// The install text's indentation: one tab per level below the document element on each element's
// line. Refused only when both the total and the average per element pass their bounds.
TEST(IsIndentedBeyond, BothTheTotalAndTheAveragePassTheirBounds) {
  const std::string eight = "<e/><e/><e/><e/><e/><e/><e/><e/>";
  const struct {
    const char* what;
    std::string xml;
    bool beyond;  // more than 20 tabs and more than 2 per element
  } cases[] = {
      {"no element", "", false},
      // Elements at level 5 (4 tabs each) under a chain of 4 (0+1+2+3 = 6 tabs).
      {"five at level 5: 26 tabs, 2.9 per element", nested(4, eight.substr(0, 20)), true},
      {"four at level 5: 22 tabs, 2.75 per element", nested(4, eight.substr(0, 16)), true},
      {"three at level 5: 18 tabs", nested(4, eight.substr(0, 12)), false},
      // Many shallow elements beside a few deep ones: many tabs in all, few per element.
      {"31 tabs over 22 elements", "<a>" + nested(4, eight.substr(0, 4)) + eight + eight + "</a>",
       false},
      {"text and comments carry no indentation", nested(4, "text<!--c--><![CDATA[x]]>" + eight),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pugi::xml_document document;
    document.load_string(c.xml.c_str());
    EXPECT_EQ(isIndentedBeyond(document, 20, 2), c.beyond);
  }
}

// 1 MB of empty elements at level 999 stays within the depth bound, and its install text would be
// indented by about 250 million tabs: refused. The bounds leave a real update's shape alone.
TEST(IsIndentedBeyond, UpdateBoundsRefuseAWideFileDeepDown) {
  pugi::xml_document wide;
  std::string empties;
  for (int i = 0; i < 250000; ++i) empties += "<e/>";
  ASSERT_EQ(wide.load_string(nested(998, empties).c_str()).status, pugi::status_ok);
  EXPECT_FALSE(isNestedDeeperThan(wide, deepestUpdateNesting));
  EXPECT_TRUE(isIndentedBeyond(wide, installIndentBound, installIndentPerElementBound));

  pugi::xml_document chain;
  ASSERT_EQ(chain.load_string(nested(1000).c_str()).status, pugi::status_ok);
  EXPECT_FALSE(isIndentedBeyond(chain, installIndentBound, installIndentPerElementBound));
}
