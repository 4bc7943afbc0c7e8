// End-to-end tests of what real sites bring: key ids that cannot name a file, a vendor's batch of
// sequential updates, update file names outside the code page, and hostile update files. The
// built keyfreshen runs in a temporary folder with a simulated key, natively and under wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/patterns.h"

namespace fs = std::filesystem;

namespace {

// The report of a failure that ends the run, as the console shows it: the message, the report's
// CR LF and the console's own end of line.
std::string endedBy(const std::string& message) { return message + "\r\n\n"; }

bool isAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A key id that cannot name a C2V file on both platforms ends the run before any installation:
// the key stays as it was and no C2V file is written.
TEST_F(EndToEnd, KeyIdThatCannotNameAFileEndsTheRunBeforeAnyInstall) {
  const struct {
    const char* what;
    std::string id;
  } cases[] = {
      {"300 characters", std::string(300, '1')},
      {"question mark", "123?456"},
      {"asterisk", "123*456"},
      {"trailing dot", "123456789."},
      {"Cyrillic", u8"ключ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startAfresh(c.id);
    issue("u.v2c");
    const std::string stateBefore = keyState();
    ASSERT_NE(stateBefore.find("<update_counter>0<"), std::string::npos);

    const ProcessResult result = run();

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out,
              consoleBytes(consoleStart(result) + endedBy(keyIdUnusable)));
    // The key id line holds the id's bytes as the key gave them; how an id beyond ASCII is
    // converted for the log is not this test's business, so that line is matched loosely there.
    if (isAscii(c.id)) {
      EXPECT_TRUE(logIs(log(), {keyIdLine(c.id) + keyIdUnusable + "\r\n"}));
    } else {
      const std::string anyId =
          logHeaderPattern + escapedForRegex(logLines(keyIdStart(""))) + "[^\r\n]+" +
          escapedForRegex(logLines("\n" + std::string(keyIdUnusable) + "\r\n"));
      EXPECT_TRUE(matchesWhole(log(), anyId)) << log();
    }
    EXPECT_EQ(keyState(), stateBefore);
    EXPECT_TRUE(snapshotNames().empty());
  }
}

// A vendor's batch of sequential updates: each one installs only after the one before it. The
// files are made in an order that a file system's own order (ext4's hash order) does not sort,
// and the run installs all eight, in the order of their names, on both platforms.
TEST_F(EndToEnd, BatchOfSequentialUpdatesInstallsInOneRun) {
  for (const int counter : {5, 8, 1, 3, 7, 2, 6, 4}) {
    const std::string number = std::to_string(counter);
    issue("upd_0" + number + ".v2c", {"--counter", number, "--feature", "f" + number});
  }

  const ProcessResult result = run();

  std::string lines;
  for (int counter = 1; counter <= 8; ++counter) {
    lines += installed("upd_0" + std::to_string(counter) + ".v2c");
  }
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + recordLine()}));
  EXPECT_EQ(onlySnapshot(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hasp_info>\n"
            "  <haspscope>\n"
            "    <hasp id=\"123456789\">\n"
            "      <update_counter>8</update_counter>\n"
            "      <features>\n"
            "        <feature id=\"f1\" />\n"
            "        <feature id=\"f2\" />\n"
            "        <feature id=\"f3\" />\n"
            "        <feature id=\"f4\" />\n"
            "        <feature id=\"f5\" />\n"
            "        <feature id=\"f6\" />\n"
            "        <feature id=\"f7\" />\n"
            "        <feature id=\"f8\" />\n"
            "      </features>\n"
            "    </hasp>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
  EXPECT_EQ(onlySnapshot(), keyState());
}

// A batch whose names three orders place differently: NTFS's (letters upper-cased, so '_' comes
// after them), one that lower-cases letters (where '_' comes before them) and POSIX's byte order
// (capitals first). The program installs in its own platform's order: a listing in another order
// stops the batch at the counter that comes out of turn.
TEST_F(EndToEnd, BatchInstallsInTheOrderOfNamesOfItsPlatform) {
  const std::vector<std::string> windowsOrder = {"a.v2c", "B.v2c", "upd_1.v2c", "_x.v2c"};
  const std::vector<std::string> posixOrder = {"B.v2c", "_x.v2c", "a.v2c", "upd_1.v2c"};
  const std::vector<std::string>& order =
      fs::path::preferred_separator == '\\' ? windowsOrder : posixOrder;
  // Made in neither order.
  for (const char* name : {"upd_1.v2c", "_x.v2c", "B.v2c", "a.v2c"}) {
    const auto position = std::find(order.begin(), order.end(), name) - order.begin();
    const std::string counter = std::to_string(position + 1);
    issue(name, {"--counter", counter, "--feature", "f" + counter});
  }

  const ProcessResult result = run();

  std::string lines;
  for (const std::string& name : order) lines += installed(name);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + recordLine()}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>4</update_counter>"), std::string::npos) << state;
  EXPECT_EQ(onlySnapshot(), state);
}

// Names are compared sign by sign, on both platforms, so a number in a name is not read as one:
// "update10" comes before "update2". An update whose predecessor comes later in that order is
// refused by the first run and installed by the next, as the administrators' guide says. The
// first run's exit code says that an update was left (2); the second's that every one is in (0),
// the one that the key holds already among them.
TEST_F(EndToEnd, UpdateBeforeItsPredecessorInNameOrderInstallsOnTheNextRun) {
  issue("update2.v2c", {"--counter", "1", "--feature", "f1"});
  issue("update10.v2c", {"--counter", "2", "--feature", "f2"});

  const ProcessResult first = run();

  EXPECT_EQ(first.exitCode, 2);
  EXPECT_EQ(first.out,
            consoleBytes(consoleStart(first) +
                         refused("update10.v2c", "Another update must be installed first") +
                         installed("update2.v2c") + recordLine()));

  const ProcessResult second = run();

  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out, consoleBytes(consoleStart(second) + installed("update10.v2c") +
                                     refused("update2.v2c", "Update was already installed") +
                                     recordLine()));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>2</update_counter>"), std::string::npos) << state;
  // The newest C2V file holds it (two runs within one second write one name).
  const std::vector<std::string> names = snapshotNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(readBytes(app_ / "C2V" / *std::max_element(names.begin(), names.end())), state);
}

// `levels` elements, each inside the one before, put into an issued update before its end, where
// the update's tag does not reach.
void nestInto(const fs::path& file, std::size_t levels) {
  std::string bytes = readBytes(file);
  const std::size_t end = bytes.rfind("</hasp_info>");
  ASSERT_NE(end, std::string::npos);
  std::string nesting;
  nesting.reserve(7 * levels);
  for (std::size_t i = 0; i < levels; ++i) nesting += "<d>";
  for (std::size_t i = 0; i < levels; ++i) nesting += "</d>";
  writeBytes(file, bytes.insert(end, nesting));
}

// An update for this key nested 100,000 levels deep (about 700 KB) between two good ones: its
// own failure line, and both others installed. The first lies at the bound of 1,000 levels, and
// one level more is refused as well.
TEST_F(EndToEnd, TooDeeplyNestedUpdateFailsAloneAndTheRunGoesOn) {
  issue("a.v2c", {"--counter", "1", "--feature", "1"});
  nestInto(app_ / "V2C" / "a.v2c", 999);  // hasp_info is the first level
  issue("b.v2c", {"--counter", "2", "--feature", "2"});
  nestInto(app_ / "V2C" / "b.v2c", 100000);
  issue("c.v2c", {"--counter", "2", "--feature", "4"});
  nestInto(app_ / "V2C" / "c.v2c", 1000);
  issue("d.v2c", {"--counter", "2", "--feature", "3"});

  const ProcessResult result = run();

  const std::string lines = installed("a.v2c") +
                            refused("b.v2c", u8"Слишком глубокая вложенность XML") +
                            refused("c.v2c", u8"Слишком глубокая вложенность XML") +
                            installed("d.v2c");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + recordLine()}));
  EXPECT_EQ(onlySnapshot(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hasp_info>\n"
            "  <haspscope>\n"
            "    <hasp id=\"123456789\">\n"
            "      <update_counter>2</update_counter>\n"
            "      <features>\n"
            "        <feature id=\"1\" />\n"
            "        <feature id=\"3\" />\n"
            "      </features>\n"
            "    </hasp>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
  EXPECT_EQ(onlySnapshot(), keyState());
}

// On Windows the ANSI enumeration spells a character that the code page lacks (a Greek letter in
// Windows-1251) as '?'. The update is opened by its short name and reported under the name as
// the enumeration spells it. POSIX lists names as they are: nothing to show there.
TEST_F(EndToEnd, UpdateNamedBeyondTheCodePageIsInstalledUnderItsListedName) {
  if (fs::path::preferred_separator != '\\') GTEST_SKIP() << "Windows' ANSI enumeration only";
  issue("plain.v2c", {"--feature", "7"});
  // The name is made through the wide API: the simulated key's command line is ANSI.
  fs::rename(app_ / "V2C" / "plain.v2c", app_ / "V2C" / fs::path(L"upd_\u03b1.v2c"));

  const ProcessResult result = run();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + installed("upd_?.v2c") + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + installed("upd_?.v2c") + recordLine()}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  EXPECT_NE(state.find("<feature id=\"7\" />"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
}

}  // namespace

