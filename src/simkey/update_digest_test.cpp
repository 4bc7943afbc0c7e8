// The simulated key's record of what hasp_update receives: FNV-1a digests, one line per call.
#include "simkey/update_digest.h"

#include <gtest/gtest.h>

#include <string>

#include "keyaccess/key_api.h"
#include "support/scoped_environment.h"
#include "support/test_folder.h"

namespace {

TEST(TextDigest, GivesTheLengthAndTheFnv1a64DigestOfTheWholeText) {
  const struct {
    std::string text;
    const char* line;
  } cases[] = {
      // Published FNV-1a 64 values.
      {"", "0 cbf29ce484222325\n"},
      {"a", "1 af63dc4c8601ec8c\n"},
      {"foobar", "6 85944171f73967e8\n"},
      // A byte beyond ASCII counts as unsigned.
      {"<?xml version=\"1.0\"?>\n<a />\n", "28 405c9fd434e7bb86\n"},
      {"\xff", "1 af64724c8602eb6e\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TextDigest whole;
    whole.add(c.text);
    EXPECT_EQ(whole.line(), c.line);
    // Split anywhere, the same text gives the same line.
    TextDigest pieces;
    pieces.add(c.text.substr(0, c.text.size() / 3));
    pieces.add(c.text.substr(c.text.size() / 3));
    EXPECT_EQ(pieces.line(), c.line);
  }
}

// Every call of hasp_update is recorded, with the text as it arrived, also one that the key
// refuses (here: no key attached); without the variable nothing is written.
TEST(UpdateDigest, HaspUpdateAppendsALinePerCallWhenSwitchedOn) {
  const TestFolder folder;
  const std::string record = folder.pathOf("digests");
  const ScopedEnvironment noKey("SIMKEY_FILE", nullptr);
  char* acknowledgement = nullptr;
  {
    const ScopedEnvironment switchedOn(updateDigestsVariable, record.c_str());
    EXPECT_EQ(hasp_update("a", &acknowledgement), 7);
    EXPECT_EQ(hasp_update("foobar", &acknowledgement), 7);
  }
  EXPECT_EQ(hasp_update("not recorded", &acknowledgement), 7);
  EXPECT_EQ(acknowledgement, nullptr);
  EXPECT_EQ(readBytes(record), "1 af63dc4c8601ec8c\n6 85944171f73967e8\n");
}

}  // namespace
