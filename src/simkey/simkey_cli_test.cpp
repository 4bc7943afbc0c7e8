// The simkey command line, run in-process, together with the key API and the program's bridge.
#include "simkey/simkey_cli.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <sstream>

#include "keyaccess/key_bridge.h"
#include "keydocs/key_docs.h"
#include "support/scoped_environment.h"
#include "support/test_folder.h"

namespace {

struct CommandRun {
  int exitCode;
  std::string out;
  std::string err;
};

// Each call gets fresh streams, so the texts in the result belong to that one run.
CommandRun simkey(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int exitCode = runSimkey(arguments, out, err);
  return {exitCode, out.str(), err.str()};
}

// The program's way with an update file: load it, write the tree back to text, install that.
KeyStatus installFile(const std::string& path, std::string& acknowledgement) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_file(path.c_str()));
  return installKeyUpdate(documentText(document).c_str(), acknowledgement);
}

class SimkeyCommand : public ::testing::Test {
 protected:
  // The order of these members matters: key_ is built from folder_, and attached_ takes its text
  // from key_. They are destroyed in reverse, so attached_ goes while the folder object still
  // exists.
  TestFolder folder_;
  const std::string key_ = folder_.pathOf("key.xml");
  // Points the key API at the same file that the commands are given. The file does not exist until
  // a test creates it.
  const ScopedEnvironment attached_{"SIMKEY_FILE", key_.c_str()};
};

TEST_F(SimkeyCommand, RoundTripThroughTheProgramsBridge) {
  // The ampersand and quotes need escaping in XML, and the last four bytes are not valid UTF-8, so
  // this id shows that awkward bytes survive the whole trip unchanged.
  const std::string id = "R&D \"7\" / \xCA\xEB\xFE\xF7";
  // Without --vendor-code the key answers to the vendor code that the bridge sends.
  ASSERT_EQ(simkey({"create", key_, "--id", id}).exitCode, 0);
  std::string info;
  ASSERT_EQ(getKeyInfo(updateInfoFormat().c_str(), info), 0);
  const CommandRun before = simkey({"show", key_});
  EXPECT_EQ(before.exitCode, 0);
  // The command and the bridge must give the same text, byte for byte.
  EXPECT_EQ(before.out, info);

  const std::string update = folder_.pathOf("update.v2c");
  // No --counter is given, so the update gets the number after the new key's 0, which is the 1
  // expected below.
  const CommandRun issued = simkey({"issue", key_, update, "--feature", "5"});
  EXPECT_EQ(issued.exitCode, 0);
  EXPECT_EQ(issued.out, "");
  EXPECT_EQ(issued.err, "");
  std::string acknowledgement;
  ASSERT_EQ(installFile(update, acknowledgement), 0);

  const CommandRun after = simkey({"show", key_});
  EXPECT_EQ(after.exitCode, 0);
  EXPECT_EQ(after.err, "");
  EXPECT_EQ(after.out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hasp_info>\n"
            "  <haspscope>\n"
            "    <hasp id=\"R&amp;D &quot;7&quot; / \xCA\xEB\xFE\xF7\">\n"
            "      <update_counter>1</update_counter>\n"
            "      <features>\n"
            "        <feature id=\"5\" />\n"
            "      </features>\n"
            "    </hasp>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
  EXPECT_EQ(acknowledgement, after.out);
  // Asks the bridge again instead of trusting the acknowledgement, which shows that the installed
  // state was stored in the key.
  ASSERT_EQ(getKeyInfo(updateInfoFormat().c_str(), info), 0);
  EXPECT_EQ(info, after.out);
}

// The simulated key's code is fixed: a site build gives its own vendor code to the site's program
// only, so the key files that the tests make never hold it.
TEST_F(SimkeyCommand, CreateWithoutVendorCodeGivesTheSimulatedKeysOwnCode) {
  ASSERT_EQ(simkey({"create", key_, "--id", "7"}).exitCode, 0);
  // Looks in the raw file because show does not print the vendor code. The spaces around the
  // pattern tie it to one complete attribute with another after it.
  EXPECT_NE(readBytes(key_).find(" vendor_code=\"keyfreshen-simulated-vendor\" "), std::string::npos)
      << readBytes(key_);
}

TEST_F(SimkeyCommand, IssueCountsOnFromTheInstalledCounter) {
  ASSERT_EQ(simkey({"create", key_, "--id", "K"}).exitCode, 0);
  const std::string first = folder_.pathOf("first.v2c");
  const std::string again = folder_.pathOf("again.v2c");
  ASSERT_EQ(simkey({"issue", key_, first}).exitCode, 0);
  // Nothing installed yet: the next update is number 1 again.
  ASSERT_EQ(simkey({"issue", key_, again}).exitCode, 0);
  // Equal bytes show that issuing left the key's counter alone and that nothing in an update
  // varies from run to run.
  EXPECT_EQ(readBytes(first), readBytes(again));
  std::string acknowledgement;
  EXPECT_EQ(installFile(first, acknowledgement), 0);
  // Both files carry number 1. The first install moved the key to 1, so the second one is no
  // longer ahead and gets 54.
  EXPECT_EQ(installFile(again, acknowledgement), 54);

  const std::string second = folder_.pathOf("second.v2c");
  const std::string skipping = folder_.pathOf("skipping.v2c");
  const std::string old = folder_.pathOf("old.v2c");
  // The key now stands at 1, so this update gets number 2, while the next two have theirs forced
  // to 4 and 0.
  ASSERT_EQ(simkey({"issue", key_, second}).exitCode, 0);
  ASSERT_EQ(simkey({"issue", key_, skipping, "--counter", "4"}).exitCode, 0);
  ASSERT_EQ(simkey({"issue", key_, old, "--counter", "0"}).exitCode, 0);
  // Tried before number 2 on purpose: 4 leaves a gap after 1 and is refused with 55. The key must
  // stay at 1, or the next install would fail.
  EXPECT_EQ(installFile(skipping, acknowledgement), 55);
  EXPECT_EQ(installFile(second, acknowledgement), 0);
  EXPECT_NE(acknowledgement.find("<update_counter>2</update_counter>"), std::string::npos);
  // Number 0 is behind the installed 2 and gets the same 54 as a repeated number.
  EXPECT_EQ(installFile(old, acknowledgement), 54);
}

TEST_F(SimkeyCommand, NoAckUpdateInstallsWithoutAcknowledgement) {
  ASSERT_EQ(simkey({"create", key_, "--id", "K"}).exitCode, 0);
  const std::string update = folder_.pathOf("update.v2c");
  // Feature 3 is named twice and out of numeric order, to test both the removal of repeats and the
  // order kept.
  ASSERT_EQ(simkey({"issue", key_, update, "--no-ack", "--feature", "3", "--feature", "1",
                    "--feature", "3"})
                .exitCode,
            0);
  // Starts non-empty so that the check for an empty text proves that the install cleared it.
  std::string acknowledgement = "before";
  EXPECT_EQ(installFile(update, acknowledgement), 0);
  EXPECT_EQ(acknowledgement, "");
  const std::string shown = simkey({"show", key_}).out;
  // One unbroken piece of text, so an extra, missing or reordered feature would not match.
  EXPECT_NE(shown.find("<update_counter>1</update_counter>\n"
                       "      <features>\n"
                       "        <feature id=\"3\" />\n"
                       "        <feature id=\"1\" />\n"
                       "      </features>\n"),
            std::string::npos);
}

TEST_F(SimkeyCommand, Utf16UpdateHasAByteOrderMarkAndInstalls) {
  // Four Cyrillic letters in UTF-8, two bytes each; UTF-16 also needs two bytes for each, but
  // different ones.
  ASSERT_EQ(simkey({"create", key_, "--id", "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87"}).exitCode, 0);
  const std::string update = folder_.pathOf("update.v2c");
  ASSERT_EQ(simkey({"issue", key_, update, "--utf16"}).exitCode, 0);
  const std::string bytes = readBytes(update);
  // The length is given because the text contains zero bytes. Two bytes of order mark and five
  // characters of two bytes each, "<?xml", make 12.
  EXPECT_EQ(bytes.substr(0, 12), std::string("\xFF\xFE<\0?\0x\0m\0l\0", 12));
  // The same four letters with the low byte first: D0 9A is U+041A and so becomes 1A 04.
  EXPECT_NE(bytes.find(std::string("\x1A\x04\x3B\x04\x4E\x04\x47\x04", 8)), std::string::npos);
  std::string acknowledgement;
  EXPECT_EQ(installFile(update, acknowledgement), 0);
}

TEST_F(SimkeyCommand, Utf16RefusesAKeyIdThatIsNotUtf8) {
  // Create accepts these bytes although they are not UTF-8: CA would have to be followed by a byte
  // from 80 to BF, and EB is not one. Only the conversion to UTF-16 refuses them.
  ASSERT_EQ(simkey({"create", key_, "--id", "\xCA\xEB\xFE\xF7"}).exitCode, 0);
  const std::string update = folder_.pathOf("update.v2c");
  const CommandRun run = simkey({"issue", key_, update, "--utf16"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "simkey: --utf16 needs a key id and feature ids in UTF-8\n");
  // The conversion fails before the output file is opened, so not even an empty file may appear.
  EXPECT_FALSE(std::filesystem::exists(update));
}

TEST_F(SimkeyCommand, CreateReplacesAKeyOnlyWithForce) {
  ASSERT_EQ(simkey({"create", key_, "--id", "K", "--vendor-code", "mine"}).exitCode, 0);
  const std::string update = folder_.pathOf("update.v2c");
  ASSERT_EQ(simkey({"issue", key_, update}).exitCode, 0);
  // Vendor "mine": the program's vendor code finds no key.
  std::string acknowledgement;
  EXPECT_EQ(installFile(update, acknowledgement), 0);
  std::string info;
  EXPECT_EQ(getKeyInfo(updateInfoFormat().c_str(), info), 7);
  // Taken after the install, so the comparison below would also notice a refused create that reset
  // the counter.
  const std::string installed = readBytes(key_);

  const CommandRun refused = simkey({"create", key_, "--id", "L"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "simkey: " + key_ + " exists already; --force replaces it\n");
  EXPECT_EQ(readBytes(key_), installed);

  // Leaves out --vendor-code, so the new key answers to the program again and the bridge finds it.
  // The counter is back at 0 although the replaced key stood at 1.
  EXPECT_EQ(simkey({"create", key_, "--id", "L", "--force"}).exitCode, 0);
  EXPECT_EQ(getKeyInfo(updateInfoFormat().c_str(), info), 0);
  EXPECT_NE(info.find("<hasp id=\"L\">\n      <update_counter>0</update_counter>"),
            std::string::npos);
}

TEST_F(SimkeyCommand, ShowPrintsNothingElse) {
  // Written by hand with a counter above 0 and no features, which must come out as an empty
  // element. The vendor code "v" must not appear in the output.
  writeBytes(key_, "<simulated_key id=\"9\" vendor_code=\"v\" update_counter=\"4\"/>");
  const CommandRun run = simkey({"show", key_});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hasp_info>\n"
            "  <haspscope>\n"
            "    <hasp id=\"9\">\n"
            "      <update_counter>4</update_counter>\n"
            "      <features />\n"
            "    </hasp>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
}

TEST_F(SimkeyCommand, RefusesBadArgumentsWithExitCode2) {
  // A good key has to exist, so that the issue and show rows fail because of their words and not
  // because of a missing file. The create rows also show that arguments are checked before the
  // file's existence, which would give 1.
  ASSERT_EQ(simkey({"create", key_, "--id", "K"}).exitCode, 0);
  const std::string out = folder_.pathOf("out.v2c");
  // Among the rows are options that belong to another command, empty values, and a counter of
  // 18446744073709551616, one more than 64 bits can hold.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"create"},
      {"create", key_},
      {"create", key_, "--id"},
      {"create", key_, "--id", ""},
      {"create", key_, "--id", "A", "--id", "B"},
      {"create", key_, "--id", "A", "--vendor-code", ""},
      {"create", key_, "--id", "A", "--counter", "1"},
      {"create", key_, "extra", "--id", "A"},
      {"issue", key_},
      {"issue", key_, out, "more"},
      {"issue", key_, out, "--counter"},
      {"issue", key_, out, "--counter", "x"},
      {"issue", key_, out, "--counter", "-1"},
      {"issue", key_, out, "--counter", "18446744073709551616"},
      {"issue", key_, out, "--counter", "1", "--counter", "2"},
      {"issue", key_, out, "--feature", ""},
      {"issue", key_, out, "--feature"},
      {"issue", key_, out, "--force"},
      {"show"},
      {"show", key_, key_},
      {"show", key_, "--id", "K"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    std::string line;
    // The brackets keep an empty word visible in the trace of a failed row.
    for (const std::string& word : arguments) line += " [" + word + "]";
    SCOPED_TRACE(line);
    const CommandRun run = simkey(arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(run.err.rfind("simkey: ", 0), 0u);
    EXPECT_NE(run.err.find("usage: simkey create KEYFILE"), std::string::npos);
  }
  // Several rows name this output, and none may get as far as opening it.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(SimkeyCommand, ReportsFailuresWithExitCode1) {
  const std::string garbage = folder_.pathOf("garbage.xml");
  writeBytes(garbage, "not a key");
  const std::string missing = folder_.pathOf("missing.xml");
  // The parent folder is never made, so opening a file for writing at this path fails for create
  // and issue alike.
  const std::string noFolder = folder_.pathOf("no-folder") + "/key.xml";
  ASSERT_EQ(simkey({"create", key_, "--id", "K"}).exitCode, 0);
  struct FailureCase {
    std::vector<std::string> arguments;
    std::string message;
  };
  const FailureCase cases[] = {
      {{"create", noFolder, "--id", "K"}, "cannot write the key file " + noFolder},
      {{"issue", missing, folder_.pathOf("a.v2c")}, "no key file at " + missing},
      {{"issue", garbage, folder_.pathOf("a.v2c")}, garbage + " is not a readable key file"},
      {{"issue", key_, noFolder}, "cannot write the update file " + noFolder},
      {{"show", missing}, "no key file at " + missing},
      {{"show", garbage}, garbage + " is not a readable key file"},
  };
  for (const FailureCase& row : cases) {
    SCOPED_TRACE(row.message);
    const CommandRun run = simkey(row.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    // Compares the whole text, so a failure that also printed the usage would be caught.
    EXPECT_EQ(run.err, "simkey: " + row.message + "\n");
  }
  // Issue reads the key before it opens the output, so a missing or garbled key leaves no update
  // file.
  EXPECT_FALSE(std::filesystem::exists(folder_.pathOf("a.v2c")));
}

TEST_F(SimkeyCommand, HelpPrintsTheUsage) {
  // Help that was asked for goes to the normal output with code 0, whereas wrong usage sends the
  // same text to the error stream.
  const CommandRun run = simkey({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("usage: simkey create KEYFILE --id ID", 0), 0u);
}

}  // namespace
