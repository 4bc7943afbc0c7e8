// What the reading of an update file finds on Windows beyond a holder's hold (held_files_win32_
// test.cpp): a device that a reserved name opens is no file and is not read, and a read that the
// medium fails (support/read_faults) is a failure with the system's error.
#include "filesystem/file_reading.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/read_faults.h"
#include "support/test_folder.h"

namespace {

constexpr ByteMemory mallocMemory{std::malloc, std::free};

// "NUL" opens the null device from any folder, and a listing that told a plain file does not
// keep the handle's type from being asked.
TEST(ReadListedFile, DeviceAtTheNameIsNoFile) {
  for (const bool knownPlainFile : {true, false}) {
    SCOPED_TRACE(knownPlainFile ? "listed as a plain file" : "type not told");
    const FileReading reading = readListedFile("NUL", knownPlainFile, mallocMemory);
    EXPECT_EQ(static_cast<int>(reading.outcome), static_cast<int>(FileReading::Outcome::notAFile));
    EXPECT_EQ(reading.bytes.data(), nullptr);
  }
}

TEST(ReadListedFile, ReadThatTheMediumFailsIsAFailureWithItsError) {
  const TestFolder folder;
  const std::string plain = folder.writeFile("u.v2c", "<hasp_info/>");
  const std::unique_ptr<ReadFault> fault = failReads(ERROR_IO_DEVICE, 1);

  const FileReading reading = readListedFile(plain, true, mallocMemory);

  EXPECT_EQ(fault->struck(), 1);
  EXPECT_EQ(static_cast<int>(reading.outcome), static_cast<int>(FileReading::Outcome::failed));
  EXPECT_EQ(reading.error.kind, SystemError::Kind::inputOutput);
  EXPECT_EQ(reading.error.code, "1117");
  EXPECT_EQ(reading.bytes.data(), nullptr);
}

}  // namespace
