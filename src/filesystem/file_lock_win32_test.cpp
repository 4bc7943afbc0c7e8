// The lock file as Windows keeps it: a lock file deleted while a run holds it would let the next
// run lock a new file of the same name and go ahead beside the first.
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

}  // namespace
