// What a Windows system error code says for a message: its kind, which decides the advice, and its
// number, which an administrator looks up.
#include "filesystem/system_error.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

TEST(SystemError, SystemErrorCodesAreToldByTheirKindAndNumber) {
  const struct {
    long code;
    SystemError::Kind kind;
  } cases[] = {
      {112, SystemError::Kind::noSpace},   // ERROR_DISK_FULL
      {39, SystemError::Kind::noSpace},    // ERROR_HANDLE_DISK_FULL
      {1295, SystemError::Kind::noSpace},  // ERROR_DISK_QUOTA_EXCEEDED
      // A file system's largest file (FAT32's 4 GiB): no space would help.
      {223, SystemError::Kind::fileTooLarge},   // ERROR_FILE_TOO_LARGE
      {23, SystemError::Kind::inputOutput},     // ERROR_CRC
      {1117, SystemError::Kind::inputOutput},   // ERROR_IO_DEVICE
      {64, SystemError::Kind::inputOutput},     // ERROR_NETNAME_DELETED
      {5, SystemError::Kind::accessDenied},     // ERROR_ACCESS_DENIED
      {19, SystemError::Kind::readOnly},        // ERROR_WRITE_PROTECT
      {32, SystemError::Kind::held},            // ERROR_SHARING_VIOLATION
      {33, SystemError::Kind::held},            // ERROR_LOCK_VIOLATION
      {2, SystemError::Kind::notFound},         // ERROR_FILE_NOT_FOUND
      {3, SystemError::Kind::notFound},         // ERROR_PATH_NOT_FOUND
      {87, SystemError::Kind::other},           // ERROR_INVALID_PARAMETER
      {183, SystemError::Kind::other},          // ERROR_ALREADY_EXISTS
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const SystemError described = describeSystemError(c.code);
    EXPECT_EQ(described.kind, c.kind);
    EXPECT_EQ(described.code, std::to_string(c.code));
  }
}

// An entry that opened but is no plain file is named by the system's name of its attribute; a
// link to a folder carries both, and it is the link that was not followed.
TEST(SystemError, EntryThatIsNoPlainFileIsNamedByItsAttribute) {
  const struct {
    unsigned long attributes;
    const char* name;
  } cases[] = {
      {FILE_ATTRIBUTE_DIRECTORY, "FILE_ATTRIBUTE_DIRECTORY"},
      {FILE_ATTRIBUTE_REPARSE_POINT, "FILE_ATTRIBUTE_REPARSE_POINT"},
      {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, "FILE_ATTRIBUTE_REPARSE_POINT"},
      {FILE_ATTRIBUTE_DEVICE, "FILE_ATTRIBUTE_DEVICE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SystemError described = describeNoPlainFile(c.attributes);
    EXPECT_EQ(described.kind, SystemError::Kind::notAPlainFile);
    EXPECT_EQ(described.code, c.name);
  }
}

TEST(SystemError, LastErrorIsTheThreadsLastError) {
  SetLastError(223);
  const SystemError described = lastSystemError();
  EXPECT_EQ(described.kind, SystemError::Kind::fileTooLarge);
  EXPECT_EQ(described.code, "223");
}

}  // namespace
