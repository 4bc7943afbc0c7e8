// The lock file as Windows keeps it: a lock file deleted while a run holds it would let the next
// run lock a new file of the same name and go ahead beside the first, and one that a copy made
// read-only must serve all the same. And what LockFileEx's errors say of the lock.
#include "filesystem/file_lock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "support/test_folder.h"

namespace {

TEST(ExclusiveFileLock, LockFileCannotBeDeletedWhileHeld) {
  const TestFolder folder;
  const std::string lockPath = folder.pathOf("keyfreshen.lock");
  {
    const ExclusiveFileLock held(lockPath, ExclusiveFileLock::Wait::untilFree);
    ASSERT_TRUE(held.held());
    EXPECT_FALSE(DeleteFileA(lockPath.c_str()));
    EXPECT_TRUE(std::filesystem::exists(lockPath));
    // A second run opens it all the same, and finds it locked.
    EXPECT_EQ(ExclusiveFileLock(lockPath, ExclusiveFileLock::Wait::never).state(),
              ExclusiveFileLock::State::busy);
  }
  // Once it is let go, the file may go.
  EXPECT_TRUE(DeleteFileA(lockPath.c_str()));
}

// The lock file is opened for reading only, so it serves every user where nobody may write it:
// - the read-only attribute, which a copy from read-only media (a CD, a share) leaves, and which
//   Windows applies to every opener, administrators too (wine keeps it as the Unix mode, which
//   root passes: as root under wine only the next case shows the fault);
// - another program that holds it open and lets others read it but not write it (a backup, an
//   indexer, a viewer).
// A second run finds it locked, as it finds any other.
TEST(ExclusiveFileLock, ServesWhereNobodyMayWriteTheLockFile) {
  const struct {
    const char* what;
    bool readOnly;
    bool heldForReading;
  } cases[] = {
      {"read-only attribute", true, false},
      {"open elsewhere, shared for reading only", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TestFolder folder;
    const std::string lockPath = folder.writeFile("keyfreshen.lock", "");
    if (c.readOnly) {
      ASSERT_TRUE(SetFileAttributesA(lockPath.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const HANDLE reader =
        c.heldForReading ? CreateFileA(lockPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                         : INVALID_HANDLE_VALUE;
    ASSERT_EQ(reader != INVALID_HANDLE_VALUE, c.heldForReading);
    {
      const ExclusiveFileLock held(lockPath, ExclusiveFileLock::Wait::never);
      EXPECT_EQ(held.state(), ExclusiveFileLock::State::held);
      EXPECT_EQ(ExclusiveFileLock(lockPath, ExclusiveFileLock::Wait::never).state(),
                ExclusiveFileLock::State::busy);
    }
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    // So that the test's folder can be removed.
    SetFileAttributesA(lockPath.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// What a failed try at the lock says (LockFileEx's error, literal codes): another holder's lock
// (33, ERROR_LOCK_VIOLATION) is waited for; a file system or a share that takes no byte-range
// locks (50, ERROR_NOT_SUPPORTED; 1, ERROR_INVALID_FUNCTION) is told as such, whose advice is a
// local disk, not rights that would change nothing there; "access denied" (5) and anything else
// leave the lock unavailable.
TEST(ExclusiveFileLock, LockErrorsAreToldApartByWhatHelps) {
  const struct {
    long error;
    ExclusiveFileLock::State state;
  } cases[] = {
      {33, ExclusiveFileLock::State::busy},
      {50, ExclusiveFileLock::State::unsupported},
      {1, ExclusiveFileLock::State::unsupported},
      {5, ExclusiveFileLock::State::unavailable},
      {32, ExclusiveFileLock::State::unavailable},  // a sharing violation: no lock's
      {6, ExclusiveFileLock::State::unavailable},   // ERROR_INVALID_HANDLE
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ExclusiveFileLock::stateAfterLockError(c.error), c.state);
  }
}

}  // namespace
