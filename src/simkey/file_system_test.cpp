#include "simkey/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "simkey/key_file.h"
#include "support/test_folder.h"

namespace {

TEST(ExclusiveFileLock, HasOneHolderAtATime) {
  const TestFolder folder;
  const std::string lockPath = folder.pathOf("key.xml.lock");
  {
    const ExclusiveFileLock first(lockPath);
    ASSERT_TRUE(first.held());
    EXPECT_TRUE(std::filesystem::exists(lockPath));
    // A second holder, even in the same process, does not get it while the first holds it.
    EXPECT_FALSE(ExclusiveFileLock(lockPath, false).held());
  }
  // Released at the end of its holder, and the lock file stays for the next one.
  EXPECT_TRUE(std::filesystem::exists(lockPath));
  const ExclusiveFileLock next(lockPath, false);
  EXPECT_TRUE(next.held());
}

TEST(ExclusiveFileLock, IsNotHeldWhereNoLockFileCanBeMade) {
  const TestFolder folder;
  EXPECT_FALSE(ExclusiveFileLock(folder.pathOf("missing") + "/key.xml.lock").held());
  const std::string inTheWay = folder.makeDirectory("key.xml.lock");
  EXPECT_FALSE(ExclusiveFileLock(inTheWay).held());
}

// Two processes that replace one key file at once must not write into one temporary file: the
// temporary name carries the process id, and neither it nor the lock file can be taken for the
// key file itself.
TEST(KeyFileNames, BelongToTheKeyFileAndTheTemporaryOneToTheProcess) {
  const std::string path = "keys/key.xml";
  EXPECT_EQ(temporaryKeyFileName(path), path + "." + std::to_string(currentProcessId()) + ".tmp");
  EXPECT_EQ(keyLockFileName(path), path + ".lock");
}

}  // namespace
