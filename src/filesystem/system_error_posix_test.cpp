// What an errno value says for a message: its kind, which decides the advice, and its name.
#include "filesystem/system_error.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace {

TEST(SystemError, ErrnoValuesAreToldByTheirKindAndName) {
  const struct {
    long code;
    SystemError::Kind kind;
    const char* name;
  } cases[] = {
      {ENOSPC, SystemError::Kind::noSpace, "ENOSPC"},
      {EDQUOT, SystemError::Kind::noSpace, "EDQUOT"},
      // A process's file-size limit or a file system's largest file: no space would help.
      {EFBIG, SystemError::Kind::fileTooLarge, "EFBIG"},
      {EIO, SystemError::Kind::inputOutput, "EIO"},
      {EACCES, SystemError::Kind::accessDenied, "EACCES"},
      {EPERM, SystemError::Kind::accessDenied, "EPERM"},
      {EROFS, SystemError::Kind::readOnly, "EROFS"},
      // An opening that meets another program's lease; Linux names it as EAGAIN.
      {EWOULDBLOCK, SystemError::Kind::held, "EAGAIN"},
      {ENOENT, SystemError::Kind::notFound, "ENOENT"},
      {ELOOP, SystemError::Kind::other, "ELOOP"},
      {EISDIR, SystemError::Kind::other, "EISDIR"},
      // A number that names no error is shown as a number.
      {9999, SystemError::Kind::other, "9999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SystemError described = describeSystemError(c.code);
    EXPECT_EQ(described.kind, c.kind);
    EXPECT_EQ(described.code, c.name);
  }
}

// An entry that opened but is no plain file is named by the system's name of its type.
TEST(SystemError, EntryThatIsNoPlainFileIsNamedByItsType) {
  const struct {
    unsigned long type;
    const char* name;
  } cases[] = {
      {S_IFDIR, "S_IFDIR"}, {S_IFIFO, "S_IFIFO"},   {S_IFCHR, "S_IFCHR"}, {S_IFBLK, "S_IFBLK"},
      {S_IFSOCK, "S_IFSOCK"}, {S_IFLNK, "S_IFLNK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SystemError described = describeNoPlainFile(c.type);
    EXPECT_EQ(described.kind, SystemError::Kind::notAPlainFile);
    EXPECT_EQ(described.code, c.name);
  }
}

TEST(SystemError, LastErrorIsErrno) {
  errno = EFBIG;
  const SystemError described = lastSystemError();
  EXPECT_EQ(described.kind, SystemError::Kind::fileTooLarge);
  EXPECT_EQ(described.code, "EFBIG");
}

}  // namespace
