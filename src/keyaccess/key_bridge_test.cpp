// The bridge against a recording fake of the key API: this test program defines hasp_get_info,
// hasp_update and hasp_free itself, so it links the bridge without any key behind it.
#include "keyaccess/key_bridge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "keyaccess/key_api.h"
#include "support/allocation_limit.h"

namespace {

struct RecordedCall {
  std::string function;
  std::string scope;
  std::string vendorCode;
  const char* input = nullptr;  // the format or update pointer exactly as it arrived
  std::string inputText;
  bool textPointerWasNull = false;
};

// What the fake answers and what it saw. Texts are made with malloc, not new, so that an
// AllocationLimit fails only the bridge's own allocations.
struct FakeKeyApi {
  KeyStatus status = 0;
  const char* text = nullptr;  // handed out as a fresh copy when not null
  std::vector<RecordedCall> calls;
  std::vector<char*> handedOut;
  std::vector<char*> freed;
};

FakeKeyApi fake;

KeyStatus answer(RecordedCall call, char** text) {
  call.textPointerWasNull = text != nullptr && *text == nullptr;
  fake.calls.push_back(call);
  if (fake.text != nullptr && text != nullptr) {
    char* copy = static_cast<char*>(std::malloc(std::strlen(fake.text) + 1));
    std::strcpy(copy, fake.text);
    fake.handedOut.push_back(copy);
    *text = copy;
  }
  return fake.status;
}

}  // namespace

extern "C" std::int32_t KEYFRESHEN_KEY_API_CALL hasp_get_info(const char* scope, const char* format,
                                                              const char* vendorCode, char** info) {
  RecordedCall call;
  call.function = "hasp_get_info";
  call.scope = scope;
  call.vendorCode = vendorCode;
  call.input = format;
  call.inputText = format;
  return answer(call, info);
}

extern "C" std::int32_t KEYFRESHEN_KEY_API_CALL hasp_update(const char* update,
                                                            char** acknowledgement) {
  RecordedCall call;
  call.function = "hasp_update";
  call.input = update;
  call.inputText = update;
  return answer(call, acknowledgement);
}

extern "C" void KEYFRESHEN_KEY_API_CALL hasp_free(char* text) {
  fake.freed.push_back(text);
  // The memory is overwritten and kept until the test ends: a copy made after the release would
  // read the marks instead of the text.
  std::memset(text, '#', std::strlen(text));
}

namespace {

// Frees what the fake handed out and forgets every call.
void resetFake() {
  for (char* text : fake.handedOut) std::free(text);
  fake = FakeKeyApi();
}

class KeyBridge : public ::testing::Test {
 protected:
  void SetUp() override { resetFake(); }
  void TearDown() override { resetFake(); }
};

struct Operation {
  const char* name;
  const char* function;
  std::function<KeyStatus(const char*, std::string&)> call;
};

const Operation operations[] = {
    {"getKeyInfo", "hasp_get_info", getKeyInfo},
    {"installKeyUpdate", "hasp_update", installKeyUpdate},
};

TEST_F(KeyBridge, SendsTheScopeDocumentByteForByte) {
  std::string info;
  getKeyInfo("<haspformat format=\"updateinfo\"/>", info);
  ASSERT_EQ(fake.calls.size(), 1u);
  const std::string scope =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><haspscope>    "
      "<license_manager hostname =\"localhost\" /></haspscope>";
  EXPECT_EQ(fake.calls[0].scope, scope);
}

// The vendor code is the program's: this test program compiles in the tests' code
// (tests/support/test_vendor_code.cpp).
TEST_F(KeyBridge, SendsTheFormatAndTheVendorCodeOfTheProgram) {
  const std::string format = updateInfoFormat();
  std::string info;
  getKeyInfo(format.c_str(), info);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].function, "hasp_get_info");
  EXPECT_EQ(fake.calls[0].input, format.c_str());
  EXPECT_EQ(fake.calls[0].vendorCode, "keyfreshen-test-vendor");
  EXPECT_TRUE(fake.calls[0].textPointerWasNull);
}

TEST_F(KeyBridge, HandsTheUpdateTextOnUnchanged) {
  const std::string update = "<?xml version=\"1.0\"?>\n<hasp_info />\n";
  std::string acknowledgement;
  installKeyUpdate(update.c_str(), acknowledgement);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].function, "hasp_update");
  EXPECT_EQ(fake.calls[0].input, update.c_str());
  EXPECT_TRUE(fake.calls[0].textPointerWasNull);
}

TEST_F(KeyBridge, PassesAnEmptyInputOn) {
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    resetFake();
    std::string output = "stale";
    EXPECT_EQ(operation.call("", output), 0);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].function, operation.function);
    EXPECT_EQ(fake.calls[0].inputText, "");
    EXPECT_EQ(output, "");
  }
}

TEST_F(KeyBridge, NullInputGives501WithoutCallingTheKeyApi) {
  fake.status = 0;
  fake.text = "<hasp_info />";
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    std::string output = "text from before";
    EXPECT_EQ(operation.call(nullptr, output), 501);
    EXPECT_EQ(output, "");
  }
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(fake.freed.empty());
}

struct AnswerCase {
  const char* what;
  KeyStatus status;
  const char* text;  // what the key API returns with the status, or null
  const char* expectedOutput;
};

const AnswerCase answerCases[] = {
    // Success: the text is copied whole, 8-bit bytes and line ends included.
    {"success with a text", 0, "<hasp_info>\n</hasp_info>\n", "<hasp_info>\n</hasp_info>\n"},
    {"success with 8-bit bytes", 0, "id=\"\xCA\xEB\xFE\xF7\"\r\n", "id=\"\xCA\xEB\xFE\xF7\"\r\n"},
    {"success with an empty text", 0, "", ""},
    {"success without a text", 0, nullptr, ""},
    // Failure: a text that comes with it is released unread; the status passes unchanged.
    {"failure with a text", 7, "<partial />", ""},
    {"failure without a text", 7, nullptr, ""},
    {"the key API's own 501", 501, "<x />", ""},
    {"a code without a status text", 81, "<x />", ""},
    {"a negative code", -1, nullptr, ""},
    {"the smallest code", std::numeric_limits<KeyStatus>::min(), "<x />", ""},
    {"the largest code", std::numeric_limits<KeyStatus>::max(), nullptr, ""},
};

TEST_F(KeyBridge, PassesEveryStatusOnAndReleasesEveryTextOnce) {
  for (const Operation& operation : operations) {
    for (const AnswerCase& row : answerCases) {
      SCOPED_TRACE(std::string(operation.name) + ": " + row.what);
      resetFake();
      fake.status = row.status;
      fake.text = row.text;
      std::string output = "text from before";

      EXPECT_EQ(operation.call("<input />", output), row.status);
      EXPECT_EQ(output, row.expectedOutput);
      EXPECT_EQ(fake.calls.size(), 1u);
      // Exactly the pointers handed out come back, each once; a null one never does.
      EXPECT_EQ(fake.freed, fake.handedOut);
      EXPECT_EQ(fake.freed.size(), row.text != nullptr ? 1u : 0u);
    }
  }
}

TEST_F(KeyBridge, ReleasesTheTextWhenTheCopyRunsOutOfMemory) {
  const std::string large(64 * 1024, 'x');
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    resetFake();
    fake.text = large.c_str();
    std::string output = "text from before";
    {
      const AllocationLimit limit(32 * 1024);
      EXPECT_THROW(operation.call("<input />", output), std::bad_alloc);
    }
    EXPECT_EQ(output, "");
    ASSERT_EQ(fake.handedOut.size(), 1u);
    EXPECT_EQ(fake.freed, fake.handedOut);
  }
}

TEST_F(KeyBridge, UpdateInfoFormatIsTheFormatDocument) {
  const std::string format = updateInfoFormat();
  EXPECT_EQ(format, "<haspformat format=\"updateinfo\"/>");
}

static_assert(!std::is_copy_constructible<ApiText>::value, "an ApiText is never copied");
static_assert(!std::is_copy_assignable<ApiText>::value, "an ApiText is never copied");

TEST_F(KeyBridge, ApiTextReleasesWhatItHoldsOnceAndNothingElse) {
  char* returned = nullptr;
  {
    ApiText text;
    EXPECT_EQ(text.text(), nullptr);
    fake.text = "<hasp_info />";
    hasp_get_info("", "", "", text.address());
    returned = *text.address();
    EXPECT_TRUE(fake.freed.empty());
  }
  ASSERT_NE(returned, nullptr);
  EXPECT_EQ(fake.freed, std::vector<char*>{returned});

  {
    ApiText empty;
  }
  EXPECT_EQ(fake.freed.size(), 1u);
}

}  // namespace
