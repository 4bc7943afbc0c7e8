// End-to-end tests of what real sites bring: key ids that cannot name a file, a vendor's batch of
// sequential updates, update file names outside the code page, and hostile update files. The
// built keyfreshen runs in a temporary folder with a simulated key, natively and under wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/end_to_end.h"

namespace fs = std::filesystem;

namespace {

// The report of a failure that ends the run, as the console shows it: the message, the report's
// CR LF and the console's own end of line.
std::string endedBy(const std::string& message) { return message + "\r\n\n"; }

// The key id line that every run which reads the key writes first into its log, without its
// end of line.
std::string keyIdStart(const std::string& id = keyId) {
  return u8" Ищется обновление для ключа с id=" + id;
}

std::string keyIdLine(const std::string& id = keyId) { return keyIdStart(id) + "\n"; }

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
    fs::remove_all(app_ / "V2C");
    fs::remove_all(app_ / "C2V");
    fs::remove(app_ / "keyfreshen.log");
    simkey({"create", keyFile_.string(), "--id", c.id, "--force"});
    issue("u.v2c");
    const std::string stateBefore = keyState();
    ASSERT_NE(stateBefore.find("<update_counter>0<"), std::string::npos);

    const ProcessResult result = run();

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out,
              consoleBytes(consoleStart(result) + endedBy(u8"Недопустимый id ключа\n")));
    // The key id line holds the id's bytes as the key gave them; how an id beyond ASCII is
    // converted for the log is not this test's business, so that line is matched loosely there.
    if (isAscii(c.id)) {
      EXPECT_TRUE(logIs(log(), {keyIdLine(c.id) + u8"Недопустимый id ключа\n\r\n"}));
    } else {
      const std::regex anyId(
          logHeaderPattern + escapedForRegex(logLines(keyIdStart(""))) + "[^\r\n]+" +
          escapedForRegex(logLines(u8"\nНедопустимый id ключа\n\r\n")));
      EXPECT_TRUE(std::regex_match(log(), anyId)) << log();
    }
    EXPECT_EQ(keyState(), stateBefore);
    EXPECT_TRUE(snapshotNames().empty());
  }
}

}  // namespace
