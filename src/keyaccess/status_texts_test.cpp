/*
 * Checks the status text table from two sides. One list pairs codes with the exact text expected
 * for each, including codes that must fall back to "Unknown error", and three of the tests walk it
 * to compare wording, pointers and form. The remaining test ignores the list and probes a whole
 * range of codes, so it also notices a row that the list does not mention. The tests share nothing
 * but this constant list, and each builds its own tables, so they can run in any order.
 */
#include "keyaccess/status_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One expectation: the code passed to textOf and the characters that must come back, whether from
// a row or from the fallback.
struct StatusCase {
  KeyStatus status;
  const char* text;
};

// A new row in the table needs an entry here and a higher count in HasExactlySixtySevenRows.
// Giving code 5 a text, for instance, means changing its fallback entry below and raising 67 to
// 68. The last entry is the smallest 32-bit value, written as a subtraction because 2147483648
// does not fit in a 32-bit int.
const StatusCase statusCases[] = {
    // Every row of the table.
    {0, "Operation completed successfully"},
    {1, "Invalid memory address"},
    {2, "Unknown/invalid Feature ID option"},
    {3, "Memory allocation failed"},
    {4, "Too many open Features"},
    {7, "HASP Key not found"},
    {8, "Encryption/decryption length too short"},
    {9, "Invalid handle"},
    {10, "Invalid file ID / memory descriptor"},
    {11, "Driver or support daemon version too old"},
    {12, "Real time support not available"},
    {13, "Generic error from host system call"},
    {14, "HASP driver not found"},
    {15, "Unrecognized info format"},
    {16, "Request not supported"},
    {17, "Invalid update object"},
    {18, "Key with specified ID was not found"},
    {19, "Update data consistency check failed"},
    {20, "Update not supported by this key"},
    {21, "Update counter mismatch"},
    {23, "Requested encryption algorithm not supported"},
    {24, "Invalid date/time"},
    {25, "Clock has no power"},
    {26, "Update requested ack., but no area to return it"},
    {28, "Feature type not implemented"},
    {29, "Unknown algorithm"},
    {32, "Trace log is not enabled"},
    {33, "Communication error between application and local LM"},
    {35, "Invalid XML spec"},
    {36, "Invalid XML scope"},
    {37, "Too many keys connected"},
    {39, "Broken session"},
    {40, "Communication error between local and remote License Manager"},
    {42, "HASP LM version is too old"},
    {43, "HASP SL secure storage I/O error or USB request error"},
    {44, "Update installation not allowed"},
    {46, "Secure channel communication error"},
    {47, "Secure storage contains garbage"},
    {48, "Vendor lib cannot be found"},
    {49, "Vendor lib cannot be loaded"},
    {54, "Update was already installed"},
    {55, "Another update must be installed first"},
    {56, "Vendor lib is too old"},
    {57, "Upload via ACC failed, e.g. because of illegal format"},
    {58, "Invalid XML \"recipient\" parameter"},
    {59, "Invalid XML \"action\" parameter"},
    {60, "Scope does not specify a unique Product"},
    {61, "Invalid Product information"},
    {63, "Invalid duration specified"},
    {65, "Specified V2C update already installed in the LLM"},
    {66, "Specified Hasp Id is in Inactive state"},
    {67, "No detachable feature exists"},
    {68, "Scope does not specify a unique host"},
    {72, "File not found or access denied"},
    {77, "Recipient of the requested operation is older than expected"},
    {80, "The Sentinel License Manager is required for this operation"},
    {400, "A required API dynamic library was not found"},
    {500, "Object incorrectly initialized"},
    {501, "Invalid function parameter"},
    {502, "Logging in twice to the same object"},
    {503, "Logging out twice from the same object"},
    {600, "No classic memory extension block available"},
    {650, "Invalid port type"},
    {651, "Invalid port value"},
    {698, "Capability isn't available"},
    {699, "Internal API error"},
    {2001, "Reserved for Sentinel helper libraries"},
    // Codes without a row, just beside or between real ones.
    {81, "Unknown error"},
    {399, "Unknown error"},
    {504, "Unknown error"},
    {-1, "Unknown error"},
    {5, "Unknown error"},
    {2000, "Unknown error"},
    {2147483647, "Unknown error"},
    {-2147483647 - 1, "Unknown error"},
};

TEST(StatusTexts, GivesEachCodeItsText) {
  const StatusTexts texts;
  for (const StatusCase& row : statusCases) {
    SCOPED_TRACE(row.status);
    const char* text = texts.textOf(row.status);
    // Stops the test at the first null, so later rows then go unchecked.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, row.text);
  }
}

TEST(StatusTexts, HasExactlySixtySevenRows) {
  // A stray or missing row shows up as a wrong count of codes with a text of their own.
  const StatusTexts texts;
  int rows = 0;
  // The range reaches past both ends of the listed rows, 0 and 2001; a row outside -1000 to 5000
  // would not be counted.
  for (KeyStatus status = -1000; status <= 5000; ++status) {
    // The std::string makes this a comparison of characters; two plain pointers would be compared
    // by address.
    if (std::string(texts.textOf(status)) != "Unknown error") ++rows;
  }
  EXPECT_EQ(rows, 67);
}

TEST(StatusTexts, TablesBuiltOneAfterAnotherAgree) {
  for (const StatusCase& row : statusCases) {
    SCOPED_TRACE(row.status);
    // The temporary table is destroyed at the end of this statement, so the pointer is already
    // used without its table.
    const char* first = StatusTexts().textOf(row.status);
    const char* second = StatusTexts().textOf(row.status);
    // The texts are constants that outlive each table, so the same pointer comes back.
    EXPECT_EQ(first, second);
  }
}

TEST(StatusTexts, TextsHaveNoLineEndsOrOuterBlanks) {
  const StatusTexts texts;
  for (const StatusCase& row : statusCases) {
    SCOPED_TRACE(row.status);
    const std::string text = texts.textOf(row.status);
    // Must come before front() and back(), which are undefined on an empty string.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(text.front(), ' ');
    EXPECT_NE(text.back(), ' ');
  }
}

}  // namespace
