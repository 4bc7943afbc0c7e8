// The simulated key through its key API functions, with the key attached through SIMKEY_FILE.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "filesystem/file_lock.h"
#include "filesystem/file_replacement.h"
#include "keyaccess/key_api.h"
#include "keydocs/key_docs.h"
#include "simkey/key_file.h"
#include "simkey/key_update.h"
#include "support/allocation_limit.h"
#include "support/scoped_environment.h"
#include "support/test_folder.h"

namespace {

const char scope[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><haspscope>    "
    "<license_manager hostname =\"localhost\" /></haspscope>";
const char format[] = "<haspformat format=\"updateinfo\"/>";

// Key K-1 of vendor "v" with two updates installed and feature 5.
const char keyFileContent[] =
    "<simulated_key id=\"K-1\" vendor_code=\"v\" update_counter=\"2\">"
    "<feature id=\"5\"/></simulated_key>";

const char keyC2vText[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<hasp_info>\n"
    "  <haspscope>\n"
    "    <hasp id=\"K-1\">\n"
    "      <update_counter>2</update_counter>\n"
    "      <features>\n"
    "        <feature id=\"5\" />\n"
    "      </features>\n"
    "    </hasp>\n"
    "  </haspscope>\n"
    "</hasp_info>\n";

// How SIMKEY_FILE is set for a case.
enum class Attach { unset, empty, keyFile, missingFile, folder };

struct KeyAnswer {
  std::int32_t status;
  bool hasText;
  std::string text;
};

// Both helpers hand back whatever the call left in its text, null after every failure: the key
// API takes a null text back as nothing to free.
KeyAnswer getInfo(const char* vendorCode, const char* scopeText = scope,
                  const char* formatText = format) {
  char* text = nullptr;
  KeyAnswer answer{hasp_get_info(scopeText, formatText, vendorCode, &text), text != nullptr, ""};
  if (text != nullptr) answer.text = text;
  hasp_free(text);
  return answer;
}

KeyAnswer install(const std::string& update) {
  char* text = nullptr;
  KeyAnswer answer{hasp_update(update.c_str(), &text), text != nullptr, ""};
  if (text != nullptr) answer.text = text;
  hasp_free(text);
  return answer;
}

std::string issued(const KeyUpdate& update, const std::string& vendorCode) {
  return v2cText(update, updateTag(update, vendorCode));
}

KeyUpdate updateOf(const std::string& keyId, std::uint64_t counter, bool acknowledge = true,
                   std::vector<std::string> features = {}) {
  KeyUpdate update;
  update.keyId = keyId;
  update.counter = counter;
  update.acknowledge = acknowledge;
  update.features = std::move(features);
  return update;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class SimulatedKeyApi : public ::testing::Test {
 protected:
  // Writes the key file (unless `content` is null) and attaches it as `attach` says.
  void attach(Attach how, const char* content = keyFileContent) {
    if (content != nullptr) writeBytes(keyPath_, content);
    const std::string missing = folder_.pathOf("missing.xml");
    const std::string folderPath = folder_.pathOf("a-folder");
    std::filesystem::create_directory(folderPath);
    // The old setting goes first: its end removes the variable.
    environment_.reset();
    switch (how) {
      case Attach::unset: environment_.reset(new ScopedEnvironment("SIMKEY_FILE", nullptr)); break;
      case Attach::empty: environment_.reset(new ScopedEnvironment("SIMKEY_FILE", "")); break;
      case Attach::keyFile:
        environment_.reset(new ScopedEnvironment("SIMKEY_FILE", keyPath_.c_str()));
        break;
      case Attach::missingFile:
        environment_.reset(new ScopedEnvironment("SIMKEY_FILE", missing.c_str()));
        break;
      case Attach::folder:
        environment_.reset(new ScopedEnvironment("SIMKEY_FILE", folderPath.c_str()));
        break;
    }
  }

  TestFolder folder_;
  const std::string keyPath_ = folder_.pathOf("key.xml");
  std::unique_ptr<ScopedEnvironment> environment_;
};

TEST_F(SimulatedKeyApi, GivesTheC2vTextOfTheAttachedKey) {
  attach(Attach::keyFile);
  const KeyAnswer answer = getInfo("v");
  EXPECT_EQ(answer.status, 0);
  ASSERT_TRUE(answer.hasText);
  EXPECT_EQ(answer.text, keyC2vText);
}

struct InfoCase {
  const char* what;
  Attach attach;
  const char* keyFile;
  const char* vendorCode;
  const char* scope;
  const char* format;
  std::int32_t expected;
};

const InfoCase infoCases[] = {
    // No key: nothing attached, or a key that does not answer to this vendor.
    {"SIMKEY_FILE unset", Attach::unset, keyFileContent, "v", scope, format, 7},
    {"SIMKEY_FILE empty", Attach::empty, keyFileContent, "v", scope, format, 7},
    {"a missing key file", Attach::missingFile, keyFileContent, "v", scope, format, 7},
    {"another vendor code", Attach::keyFile, keyFileContent, "w", scope, format, 7},
    {"a vendor code in other letter case", Attach::keyFile, keyFileContent, "V", scope, format, 7},
    {"an empty vendor code", Attach::keyFile, keyFileContent, "", scope, format, 7},
    // A scope that is no haspscope document.
    {"an empty scope", Attach::keyFile, keyFileContent, "v", "", format, 36},
    {"a scope that is not XML", Attach::keyFile, keyFileContent, "v", "localhost", format, 36},
    {"a scope cut short", Attach::keyFile, keyFileContent, "v", "<haspscope>", format, 36},
    {"a scope of another element", Attach::keyFile, keyFileContent, "v", "<hasp_scope/>", format,
     36},
    // A format that does not ask for update information.
    {"an empty format", Attach::keyFile, keyFileContent, "v", scope, "", 15},
    {"a format that is not XML", Attach::keyFile, keyFileContent, "v", scope, "updateinfo", 15},
    {"a format of another element", Attach::keyFile, keyFileContent, "v", scope,
     "<format format=\"updateinfo\"/>", 15},
    {"another format", Attach::keyFile, keyFileContent, "v", scope,
     "<haspformat format=\"keyinfo\"/>", 15},
    {"a format without its attribute", Attach::keyFile, keyFileContent, "v", scope,
     "<haspformat/>", 15},
    // A key file that is there but holds no key.
    {"a key file of garbage", Attach::keyFile, "garbage", "v", scope, format, 47},
    {"an empty key file", Attach::keyFile, "", "v", scope, format, 47},
    {"a folder for a key file", Attach::folder, nullptr, "v", scope, format, 47},
    // And the key itself.
    {"the key", Attach::keyFile, keyFileContent, "v", scope, format, 0},
};

TEST_F(SimulatedKeyApi, AnswersEachInformationRequestWithItsStatus) {
  for (const InfoCase& row : infoCases) {
    SCOPED_TRACE(row.what);
    attach(row.attach, row.keyFile);
    const KeyAnswer answer = getInfo(row.vendorCode, row.scope, row.format);
    EXPECT_EQ(answer.status, row.expected);
    EXPECT_EQ(answer.hasText, row.expected == 0);
  }
}

TEST_F(SimulatedKeyApi, NullArgumentsGive501) {
  attach(Attach::keyFile);
  char* text = nullptr;
  EXPECT_EQ(hasp_get_info(nullptr, format, "v", &text), 501);
  EXPECT_EQ(hasp_get_info(scope, nullptr, "v", &text), 501);
  EXPECT_EQ(hasp_get_info(scope, format, nullptr, &text), 501);
  EXPECT_EQ(hasp_get_info(scope, format, "v", nullptr), 501);
  EXPECT_EQ(hasp_update(nullptr, &text), 501);
  EXPECT_EQ(hasp_update(issued(updateOf("K-1", 3), "v").c_str(), nullptr), 501);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(readBytes(keyPath_), keyFileContent);
}

TEST_F(SimulatedKeyApi, RunningOutOfMemoryGives3) {
  attach(Attach::keyFile);
  const std::string update = issued(updateOf("K-1", 3), "v");
  char* text = nullptr;
  std::int32_t infoStatus = 0;
  std::int32_t updateStatus = 0;
  {
    const AllocationLimit limit(0);
    infoStatus = hasp_get_info(scope, format, "v", &text);
    updateStatus = hasp_update(update.c_str(), &text);
  }
  EXPECT_EQ(infoStatus, 3);
  EXPECT_EQ(updateStatus, 3);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(readBytes(keyPath_), keyFileContent);
}

TEST_F(SimulatedKeyApi, InstallsUpdatesInSequenceAndAcknowledgesWithTheNewState) {
  attach(Attach::keyFile, "<simulated_key id=\"K-1\" vendor_code=\"v\" update_counter=\"0\"/>");
  const KeyUpdate updates[] = {updateOf("K-1", 1, true, {"5"}), updateOf("K-1", 2, true, {}),
                               updateOf("K-1", 3, true, {"9", "5", "2"})};
  for (const KeyUpdate& update : updates) {
    SCOPED_TRACE(update.counter);
    const KeyAnswer answer = install(issued(update, "v"));
    EXPECT_EQ(answer.status, 0);
    ASSERT_TRUE(answer.hasText);
    // The acknowledgement is exactly what the key gives from then on.
    EXPECT_EQ(answer.text, getInfo("v").text);
  }
  EXPECT_EQ(getInfo("v").text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hasp_info>\n"
            "  <haspscope>\n"
            "    <hasp id=\"K-1\">\n"
            "      <update_counter>3</update_counter>\n"
            "      <features>\n"
            "        <feature id=\"5\" />\n"
            "        <feature id=\"9\" />\n"
            "        <feature id=\"2\" />\n"
            "      </features>\n"
            "    </hasp>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
}

TEST_F(SimulatedKeyApi, AnUpdateWithoutAcknowledgementInstallsAndReturnsNoText) {
  attach(Attach::keyFile);
  const KeyAnswer answer = install(issued(updateOf("K-1", 3, false, {"6"}), "v"));
  EXPECT_EQ(answer.status, 0);
  EXPECT_FALSE(answer.hasText);
  const std::string info = getInfo("v").text;
  EXPECT_NE(info.find("<update_counter>3</update_counter>"), std::string::npos);
  EXPECT_NE(info.find("<feature id=\"6\" />"), std::string::npos);
}

TEST_F(SimulatedKeyApi, UpdatesSurviveTheProgramsReserialisation) {
  const char* const ids[] = {"it's \"quoted\" & <bracketed>", "C:\\keys/../x", "\xCA\xEB\xFE\xF7",
                             "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87", " 42 "};
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    SimulatedKey key;
    key.id = id;
    key.vendorCode = "v & \"w\"";
    ASSERT_TRUE(writeKeyFile(keyPath_, key));
    attach(Attach::keyFile, nullptr);
    // Parsed with the default options and written back with pugixml's default indentation.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(issued(updateOf(id, 1, true, {id}), key.vendorCode).c_str()));
    const KeyAnswer answer = install(documentText(document));
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.text, getInfo(key.vendorCode.c_str()).text);
  }
}

struct UpdateCase {
  const char* what;
  Attach attach;
  const char* keyFile;
  std::string update;
  std::int32_t expected;
};

TEST_F(SimulatedKeyApi, RefusesEachFaultyUpdateWithItsStatusAndLeavesTheKeyAlone) {
  // Valid for the key: counter 3, acknowledged, feature 6.
  const std::string good = issued(updateOf("K-1", 3, true, {"6"}), "v");
  const char* otherVendorsKey =
      "<simulated_key id=\"K-1\" vendor_code=\"w\" update_counter=\"2\"/>";
  const UpdateCase cases[] = {
      // No key attached, or its file holds no key.
      {"SIMKEY_FILE unset", Attach::unset, keyFileContent, good, 7},
      {"SIMKEY_FILE empty", Attach::empty, keyFileContent, good, 7},
      {"a missing key file", Attach::missingFile, keyFileContent, good, 7},
      {"a key file of garbage", Attach::keyFile, "<simulated_key", good, 47},
      {"a folder for a key file", Attach::folder, keyFileContent, good, 47},
      // No update object.
      {"an empty text", Attach::keyFile, keyFileContent, "", 17},
      {"not XML", Attach::keyFile, keyFileContent, "counter=3", 17},
      {"not well-formed", Attach::keyFile, keyFileContent, replaced(good, "</hasp_info>", ""), 17},
      {"no vendor element", Attach::keyFile, keyFileContent,
       replaced(replaced(good, "<vendor>", ""), "</vendor>", ""), 17},
      {"no key id", Attach::keyFile, keyFileContent, replaced(good, " id=\"K-1\"", ""), 17},
      {"no update element", Attach::keyFile, keyFileContent,
       "<hasp_info><haspscope><vendor><hasp id=\"K-1\"/></vendor></haspscope></hasp_info>", 17},
      // For another key.
      {"another key id", Attach::keyFile, keyFileContent, issued(updateOf("K-2", 3), "v"), 18},
      {"a key id in other letter case", Attach::keyFile, keyFileContent,
       issued(updateOf("k-1", 3), "v"), 18},
      // Content that does not match its tag.
      {"counter changed", Attach::keyFile, keyFileContent,
       replaced(good, "counter=\"3\"", "counter=\"4\""), 19},
      {"acknowledgement dropped", Attach::keyFile, keyFileContent,
       replaced(good, "acknowledge=\"yes\"", "acknowledge=\"no\""), 19},
      {"feature changed", Attach::keyFile, keyFileContent,
       replaced(good, "<feature id=\"6\" />", "<feature id=\"7\" />"), 19},
      {"feature added", Attach::keyFile, keyFileContent,
       replaced(good, "<feature id=\"6\" />", "<feature id=\"6\" /><feature id=\"7\" />"), 19},
      {"feature removed", Attach::keyFile, keyFileContent,
       replaced(good, "<feature id=\"6\" />", ""), 19},
      {"tag changed", Attach::keyFile, keyFileContent, replaced(good, "tag=\"", "tag=\"0"), 19},
      {"tag removed", Attach::keyFile, keyFileContent,
       replaced(good, good.substr(good.find(" tag="), 23), ""), 19},
      {"issued by another vendor", Attach::keyFile, keyFileContent,
       issued(updateOf("K-1", 3), "w"), 19},
      {"for the same id on another vendor's key", Attach::keyFile, otherVendorsKey, good, 19},
      // Out of order.
      {"the installed counter again", Attach::keyFile, keyFileContent,
       issued(updateOf("K-1", 2), "v"), 54},
      {"an older counter", Attach::keyFile, keyFileContent, issued(updateOf("K-1", 1), "v"), 54},
      {"counter 0", Attach::keyFile, keyFileContent, issued(updateOf("K-1", 0), "v"), 54},
      {"one counter skipped", Attach::keyFile, keyFileContent, issued(updateOf("K-1", 4), "v"),
       55},
      {"the largest counter", Attach::keyFile, keyFileContent,
       issued(updateOf("K-1", 18446744073709551615ULL), "v"), 55},
  };
  for (const UpdateCase& row : cases) {
    SCOPED_TRACE(row.what);
    attach(row.attach, row.keyFile);
    const std::string before = readBytes(keyPath_);
    const KeyAnswer answer = install(row.update);
    EXPECT_EQ(answer.status, row.expected);
    EXPECT_FALSE(answer.hasText);
    EXPECT_EQ(readBytes(keyPath_), before);
    EXPECT_FALSE(std::filesystem::exists(temporaryNameFor(keyPath_, processIdText())));
  }
  // The same key takes the good update afterwards.
  attach(Attach::keyFile);
  EXPECT_EQ(install(good).status, 0);
}

TEST_F(SimulatedKeyApi, AKeyFileThatCannotBeWrittenGives43) {
  attach(Attach::keyFile);
  // A folder where the temporary key file would go.
  std::filesystem::create_directory(temporaryNameFor(keyPath_, processIdText()));
  const KeyAnswer answer = install(issued(updateOf("K-1", 3), "v"));
  EXPECT_EQ(answer.status, 43);
  EXPECT_FALSE(answer.hasText);
  EXPECT_EQ(readBytes(keyPath_), keyFileContent);
  EXPECT_EQ(getInfo("v").text, keyC2vText);
}

// Each call holds the key's lock from reading the key file to replacing it: a call made while
// another holder has the lock waits for it and leaves the key file alone until then, and it
// releases the lock when it ends.
TEST_F(SimulatedKeyApi, ACallWaitsForTheKeysLockAndReleasesItWhenItEnds) {
  attach(Attach::keyFile);
  const std::string update = issued(updateOf("K-1", 3), "v");
  auto held = std::make_unique<ExclusiveFileLock>(keyLockFileName(keyPath_),
                                                  ExclusiveFileLock::Wait::untilFree);
  ASSERT_TRUE(held->held());
  KeyAnswer answer{-1, false, ""};
  std::thread call([&] { answer = install(update); });
  // However long the call has had by now, it has not touched the key file.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(readBytes(keyPath_), keyFileContent);
  held.reset();
  call.join();
  EXPECT_EQ(answer.status, 0);
  EXPECT_NE(readBytes(keyPath_), keyFileContent);
  EXPECT_EQ(getInfo("v").status, 0);
  EXPECT_TRUE(ExclusiveFileLock(keyLockFileName(keyPath_), ExclusiveFileLock::Wait::never).held());
}

// A lock file that cannot be opened (a folder in its place): the key answers with its storage
// error and its file keeps every byte.
TEST_F(SimulatedKeyApi, AKeyWhoseLockCannotBeTakenGives43) {
  attach(Attach::keyFile);
  std::filesystem::create_directory(keyLockFileName(keyPath_));
  EXPECT_EQ(install(issued(updateOf("K-1", 3), "v")).status, 43);
  const KeyAnswer info = getInfo("v");
  EXPECT_EQ(info.status, 43);
  EXPECT_FALSE(info.hasText);
  EXPECT_EQ(readBytes(keyPath_), keyFileContent);
}

// No lock file is made beside a key file that is not there.
TEST_F(SimulatedKeyApi, AMissingKeyGetsNoLockFile) {
  attach(Attach::missingFile, nullptr);
  EXPECT_EQ(getInfo("v").status, 7);
  EXPECT_FALSE(std::filesystem::exists(keyLockFileName(folder_.pathOf("missing.xml"))));
}

}  // namespace
