#include "simkey/key_file.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>

#include "filesystem/file_replacement.h"
#include "support/test_folder.h"

namespace {

SimulatedKey keyOf(const std::string& id, const std::string& vendorCode, std::uint64_t counter,
                   std::vector<std::string> features) {
  SimulatedKey key;
  key.id = id;
  key.vendorCode = vendorCode;
  key.updateCounter = counter;
  key.features = std::move(features);
  return key;
}

TEST(C2vText, DescribesANewKey) {
  EXPECT_EQ(c2vText(keyOf("K-100", "vendor", 0, {})),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hasp_info>\n"
            "  <haspscope>\n"
            "    <hasp id=\"K-100\">\n"
            "      <update_counter>0</update_counter>\n"
            "      <features />\n"
            "    </hasp>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
}

TEST(C2vText, ListsTheFeaturesInOrderAndEscapesValues) {
  EXPECT_EQ(c2vText(keyOf("a\"b&c", "vendor", 12, {"7", "<x>", "1"})),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hasp_info>\n"
            "  <haspscope>\n"
            "    <hasp id=\"a&quot;b&amp;c\">\n"
            "      <update_counter>12</update_counter>\n"
            "      <features>\n"
            "        <feature id=\"7\" />\n"
            "        <feature id=\"&lt;x&gt;\" />\n"
            "        <feature id=\"1\" />\n"
            "      </features>\n"
            "    </hasp>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
}

// Ids that tests use on purpose: markup characters, slashes, 8-bit bytes, control characters.
const char* const oddIds[] = {
    "123",
    "it's \"quoted\" & <bracketed>",
    "C:\\keys/../x",
    "\xCA\xEB\xFE\xF7-1251",
    "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87-utf8",
    " blanks around ",
    "tab\tand\nline",
};

TEST(C2vText, KeyIdReadsBackAlongTheC2vPath) {
  for (const char* id : oddIds) {
    SCOPED_TRACE(id);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(c2vText(keyOf(id, "v", 1, {"f"})).c_str()));
    const pugi::xml_node hasp = document.child("hasp_info").child("haspscope").child("hasp");
    EXPECT_STREQ(hasp.attribute("id").value(), id);
  }
}

TEST(KeyFile, KeepsTheWholeStateThroughWriteAndRead) {
  const TestFolder folder;
  const std::string path = folder.pathOf("key.xml");
  for (const char* id : oddIds) {
    SCOPED_TRACE(id);
    const SimulatedKey written = keyOf(id, std::string("vendor \"code\" & ") + id,
                                       18446744073709551615ULL, {id, "2", "\xCA\xEB"});
    ASSERT_TRUE(writeKeyFile(path, written));
    SimulatedKey read;
    ASSERT_EQ(readKeyFile(path, read), KeyFileRead::read);
    EXPECT_EQ(read.id, written.id);
    EXPECT_EQ(read.vendorCode, written.vendorCode);
    EXPECT_EQ(read.updateCounter, written.updateCounter);
    EXPECT_EQ(read.features, written.features);
  }
  // Nothing is left beside the key file.
  EXPECT_FALSE(std::filesystem::exists(temporaryNameFor(path, processIdText())));
}

TEST(KeyFile, HasAPlainLayout) {
  const TestFolder folder;
  const std::string path = folder.pathOf("key.xml");
  ASSERT_TRUE(writeKeyFile(path, keyOf("K&1", "v", 3, {"5", "9"})));
  EXPECT_EQ(readBytes(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<simulated_key id=\"K&amp;1\" vendor_code=\"v\" update_counter=\"3\">\n"
            "  <feature id=\"5\" />\n"
            "  <feature id=\"9\" />\n"
            "</simulated_key>\n");
}

struct ReadCase {
  const char* what;
  const char* content;  // null: nothing at the path
  KeyFileRead expected;
};

const ReadCase readCases[] = {
    {"a key file written by hand",
     "<simulated_key id=\"7\" vendor_code=\"v\" update_counter=\"2\"/>", KeyFileRead::read},
    {"nothing there", nullptr, KeyFileRead::missing},
    // Something is there, but not a key: the key's storage holds garbage.
    {"an empty file", "", KeyFileRead::unreadable},
    {"not XML", "key=7", KeyFileRead::unreadable},
    {"cut short", "<simulated_key id=\"7\" vendor_code=\"v\" update_counter=\"2\">",
     KeyFileRead::unreadable},
    {"another document", "<hasp_info/>", KeyFileRead::unreadable},
    {"no id", "<simulated_key vendor_code=\"v\" update_counter=\"2\"/>", KeyFileRead::unreadable},
    {"an empty id", "<simulated_key id=\"\" vendor_code=\"v\" update_counter=\"2\"/>",
     KeyFileRead::unreadable},
    {"no vendor code", "<simulated_key id=\"7\" update_counter=\"2\"/>", KeyFileRead::unreadable},
    {"no counter", "<simulated_key id=\"7\" vendor_code=\"v\"/>", KeyFileRead::unreadable},
    {"a negative counter", "<simulated_key id=\"7\" vendor_code=\"v\" update_counter=\"-1\"/>",
     KeyFileRead::unreadable},
    {"a feature without id",
     "<simulated_key id=\"7\" vendor_code=\"v\" update_counter=\"2\"><feature/></simulated_key>",
     KeyFileRead::unreadable},
};

TEST(KeyFile, TellsAKeyFromNothingAndFromGarbage) {
  const TestFolder folder;
  int number = 0;
  for (const ReadCase& row : readCases) {
    SCOPED_TRACE(row.what);
    const std::string path = folder.pathOf("key" + std::to_string(++number) + ".xml");
    if (row.content != nullptr) writeBytes(path, row.content);
    SimulatedKey key = keyOf("before", "before", 99, {"before"});
    EXPECT_EQ(readKeyFile(path, key), row.expected);
    if (row.expected == KeyFileRead::read) {
      EXPECT_EQ(key.id, "7");
      EXPECT_EQ(key.vendorCode, "v");
      EXPECT_EQ(key.updateCounter, 2u);
      EXPECT_TRUE(key.features.empty());
    } else {
      EXPECT_EQ(key.id, "before");
    }
  }
}

TEST(KeyFile, AFolderIsNoKeyFile) {
  const TestFolder folder;
  std::filesystem::create_directory(folder.pathOf("key.xml"));
  SimulatedKey key;
  EXPECT_EQ(readKeyFile(folder.pathOf("key.xml"), key), KeyFileRead::unreadable);
}

TEST(KeyFile, ReplacesAnExistingFile) {
  const TestFolder folder;
  const std::string path = folder.pathOf("key.xml");
  ASSERT_TRUE(writeKeyFile(path, keyOf("1", "v", 1, {})));
  ASSERT_TRUE(writeKeyFile(path, keyOf("1", "v", 2, {"f"})));
  SimulatedKey key;
  ASSERT_EQ(readKeyFile(path, key), KeyFileRead::read);
  EXPECT_EQ(key.updateCounter, 2u);
  EXPECT_EQ(key.features, std::vector<std::string>{"f"});
}

TEST(KeyFile, AFailedWriteLeavesTheOldFileAsItWas) {
  const TestFolder folder;
  const std::string path = folder.pathOf("key.xml");
  ASSERT_TRUE(writeKeyFile(path, keyOf("1", "v", 1, {})));
  const std::string before = readBytes(path);
  // A folder where the temporary file would go makes the write fail.
  std::filesystem::create_directory(temporaryNameFor(path, processIdText()));
  EXPECT_FALSE(writeKeyFile(path, keyOf("1", "v", 2, {})));
  EXPECT_EQ(readBytes(path), before);
  EXPECT_TRUE(std::filesystem::is_directory(temporaryNameFor(path, processIdText())));
}

TEST(KeyFile, WriteFailsInAMissingFolder) {
  const TestFolder folder;
  const std::string path = folder.pathOf("missing") + "/key.xml";
  EXPECT_FALSE(writeKeyFile(path, keyOf("1", "v", 1, {})));
  EXPECT_FALSE(std::filesystem::exists(folder.pathOf("missing")));
}

// Two processes that replace one key file at once must not write into one temporary file: the
// temporary name carries the process id, and neither it nor the lock file can be taken for the
// key file itself.
TEST(KeyFileNames, BelongToTheKeyFileAndTheTemporaryOneToTheProcess) {
  const std::string path = "keys/key.xml";
  EXPECT_EQ(temporaryNameFor(path, processIdText()), "keys/key.xml." + processIdText() + ".tmp");
  EXPECT_EQ(keyLockFileName(path), "keys/key.xml.lock");
}

}  // namespace
