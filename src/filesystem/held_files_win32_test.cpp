// The run's file operations meet a file that another holder keeps open, as a virus scanner keeps
// a file it has just seen: each waits, on a clock of the test's own, until the holder lets go, or
// up to the bound; a refusal that no holder causes (a read-only file, a folder, nothing there)
// fails at once. The holder is a handle of this test: Windows checks sharing between handles, in
// one process as between two.
#include "filesystem/held_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "filesystem/file_lock.h"
#include "filesystem/file_replacement.h"
#include "filesystem/held_files_win32.h"
#include "filesystem/output_file.h"
#include "support/test_clock.h"
#include "support/test_folder.h"

using namespace std::chrono_literals;

namespace {

// A handle on `path` with `access` and `sharing`; closed when the object goes or on letGo().
class Holder {
 public:
  Holder(const std::string& path, DWORD access, DWORD sharing)
      : file_(CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Holder() { letGo(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool holds() const { return file_ != INVALID_HANDLE_VALUE; }
  void letGo() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE file_;
};

class HeldFileOperations : public testing::Test {
 protected:
  // Waits with `bound` on the test's clock; the words to the user are kept in words_.
  ScopedHeldFileWaiting waitingFor(std::chrono::milliseconds bound) {
    HeldFileWaiting waiting;
    waiting.bound = bound;
    waiting.clock = &clock_;
    waiting.onLongWait = [this](const std::string& path, std::chrono::milliseconds) {
      words_.push_back(path);
    };
    return ScopedHeldFileWaiting(waiting);
  }

  TestFolder folder_;
  TestClock clock_;
  std::vector<std::string> words_;
};

// Shares that a scanner gives: reading and writing, never deletion.
constexpr DWORD scannerSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A rename waits for a holder of either file and goes ahead once it lets go; the word names the
// file that is held.
TEST_F(HeldFileOperations, RenameWaitsForAHolderOfEitherFileAndGoesAheadWhenItLetsGo) {
  const struct {
    const char* what;
    bool holdSource;  // else the target
    std::size_t letGoAfterPause;
    std::vector<long long> pauses;
    bool worded;
  } cases[] = {
      {"target, a moment", false, 3, {20, 40, 80}, false},
      {"target, longer", false, 6, {20, 40, 80, 160, 320, 500}, true},
      {"source, a moment", true, 1, {20}, false},
      {"source, longer", true, 5, {20, 40, 80, 160, 320}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = folder_.writeFile("new.C2V.0123456789abcdef.tmp", "new state");
    const std::string target = folder_.writeFile("key.C2V", "old state");
    Holder holder(c.holdSource ? source : target, GENERIC_READ, scannerSharing);
    ASSERT_TRUE(holder.holds());
    clock_.pauses.clear();
    words_.clear();
    clock_.onPause = [&](std::size_t pause) {
      if (pause == c.letGoAfterPause) holder.letGo();
    };
    const ScopedHeldFileWaiting waiting = waitingFor(30s);

    EXPECT_EQ(renameOver(source, target), Renamed::done);

    EXPECT_EQ(clock_.pauses, c.pauses);
    EXPECT_EQ(readBytes(target), "new state");
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_EQ(words_, c.worded ? std::vector<std::string>{c.holdSource ? source : target}
                               : std::vector<std::string>{});
  }
}

// A holder that stays past the bound: the rename, the rename as a new name and the deletion fail
// after the last try at the bound, and leave both files as they were.
TEST_F(HeldFileOperations, HolderPastTheBoundFailsTheOperationAndLeavesTheFiles) {
  const std::string source = folder_.writeFile("new.C2V.0123456789abcdef.tmp", "new state");
  const std::string target = folder_.writeFile("key.C2V", "old state");
  const std::string alternative = folder_.pathOf("key_1.C2V");
  const Holder holder(source, GENERIC_READ, scannerSharing);
  ASSERT_TRUE(holder.holds());
  const ScopedHeldFileWaiting waiting = waitingFor(1000ms);
  const std::vector<long long> pauses = {20, 40, 80, 160, 320, 380};

  EXPECT_EQ(renameOver(source, target), Renamed::sourceHeld);
  EXPECT_EQ(clock_.pauses, pauses);
  clock_.pauses.clear();
  EXPECT_EQ(renameAsNew(source, alternative), Renamed::sourceHeld);
  EXPECT_EQ(clock_.pauses, pauses);
  clock_.pauses.clear();
  EXPECT_FALSE(removeFile(source));
  EXPECT_EQ(clock_.pauses, pauses);

  EXPECT_EQ(readBytes(source), "new state");
  EXPECT_EQ(readBytes(target), "old state");
  EXPECT_FALSE(std::filesystem::exists(alternative));
  EXPECT_EQ(words_, (std::vector<std::string>{source, source, source}));
}

// Each opening of the run's files waits for a holder whose sharing keeps it out: the log's
// appending for one that shares reading only, the lock file's and an update file's opening for
// reading for one that shares nothing; and the deletion of a leftover for one that does not share
// deletion.
TEST_F(HeldFileOperations, OpeningsAndDeletionWaitForAHolderThatKeepsThemOut) {
  const struct {
    const char* what;
    DWORD sharing;
    std::function<bool(const std::string& path)> operation;
  } cases[] = {
      {"the log, appended to", FILE_SHARE_READ,
       [](const std::string& path) {
         OutputFile log(nullptr, path);
         return log.open("a");
       }},
      {"the lock file", 0,
       [](const std::string& path) {
         return ExclusiveFileLock(path, ExclusiveFileLock::Wait::never).held();
       }},
      {"an update file, read", 0,
       [](const std::string& path) {
         return checkReadable(path, true).outcome == ReadingCheck::Outcome::readable;
       }},
      {"a leftover, deleted", scannerSharing,
       [](const std::string& path) { return removeFile(path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder_.writeFile("held", "held bytes");
    Holder holder(path, GENERIC_READ, c.sharing);
    ASSERT_TRUE(holder.holds());
    clock_.pauses.clear();
    clock_.onPause = [&](std::size_t pause) {
      if (pause == 3) holder.letGo();
    };
    const ScopedHeldFileWaiting waiting = waitingFor(30s);

    EXPECT_TRUE(c.operation(path));
    EXPECT_EQ(clock_.pauses, (std::vector<long long>{20, 40, 80}));
    std::filesystem::remove(path);
  }
  EXPECT_TRUE(words_.empty());
}

// Refusals that no holder causes fail at the first try: nothing to wait for would come of it.
TEST_F(HeldFileOperations, RefusalThatNoHolderCausesFailsAtOnce) {
  const std::string folder = folder_.makeDirectory("a folder");
  const std::string readOnly = folder_.writeFile("read-only.tmp", "kept");
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string source = folder_.writeFile("new.C2V.0123456789abcdef.tmp", "new state");
  const std::string taken = folder_.writeFile("key_1.C2V", "taken");
  const std::string missingFolder = folder_.pathOf("no folder");
  const struct {
    const char* what;
    std::function<bool()> operation;  // true when the operation fails
  } cases[] = {
      {"a rename over a folder", [&] { return renameOver(source, folder) == Renamed::refused; }},
      {"a rename as a name that is taken",
       [&] { return renameAsNew(source, taken) == Renamed::refused; }},
      {"a rename into a folder that is not there",
       [&] { return renameOver(source, missingFolder + "\\key.C2V") == Renamed::refused; }},
      {"a deletion of a read-only file", [&] { return !removeFile(readOnly); }},
      {"a deletion of a folder", [&] { return !removeFile(folder); }},
      {"a deletion of nothing", [&] { return !removeFile(folder_.pathOf("nothing")); }},
      {"a new file in a folder that is not there",
       [&] {
         std::intptr_t handle = -1;
         return createNewFile(missingFolder + "\\x.tmp", handle) == NewFile::failed;
       }},
      {"a new file at a taken name",
       [&] {
         std::intptr_t handle = -1;
         return createNewFile(taken, handle) == NewFile::nameTaken;
       }},
      {"the log in a folder that is not there",
       [&] { return !OutputFile(nullptr, missingFolder + "\\keyfreshen.log").open("a"); }},
      {"the log, a folder",
       [&] { return !OutputFile(nullptr, folder).open("a"); }},
      {"the lock file, a folder",
       [&] { return !ExclusiveFileLock(folder, ExclusiveFileLock::Wait::never).held(); }},
      {"an update file that is not there",
       [&] {
         return checkReadable(folder_.pathOf("nothing.v2c"), true).outcome ==
                ReadingCheck::Outcome::gone;
       }},
  };
  const ScopedHeldFileWaiting waiting = waitingFor(30s);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.operation());
    EXPECT_TRUE(clock_.pauses.empty()) << clock_.pauses.size() << " pauses";
    clock_.pauses.clear();
  }
  EXPECT_EQ(readBytes(readOnly), "kept");
  EXPECT_EQ(readBytes(source), "new state");
  EXPECT_EQ(readBytes(taken), "taken");
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The system's answers to an opening as holders give them, and the refusals of the file itself or
// of its folder, which no waiting mends.
TEST_F(HeldFileOperations, OpeningErrorsOfAHolderAreToldFromTheFilesOwnRefusals) {
  const std::string plain = folder_.writeFile("plain", "x");
  const std::string readOnly = folder_.writeFile("read-only", "x");
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string folder = folder_.makeDirectory("folder");
  const std::string nothing = folder_.pathOf("nothing");
  const struct {
    unsigned long error;
    const std::string& path;
    HeldFileTry opening;
  } cases[] = {
      {ERROR_SHARING_VIOLATION, plain, HeldFileTry::held},
      {ERROR_LOCK_VIOLATION, plain, HeldFileTry::held},
      {ERROR_SHARING_VIOLATION, nothing, HeldFileTry::held},
      // "Access denied" of an opening: a file without permission, a folder, the folder's own.
      {ERROR_ACCESS_DENIED, plain, HeldFileTry::failed},
      {ERROR_ACCESS_DENIED, readOnly, HeldFileTry::failed},
      {ERROR_ACCESS_DENIED, folder, HeldFileTry::failed},
      {ERROR_ACCESS_DENIED, nothing, HeldFileTry::failed},
      {ERROR_FILE_NOT_FOUND, nothing, HeldFileTry::failed},
      {ERROR_PATH_NOT_FOUND, plain, HeldFileTry::failed},
      {ERROR_DISK_FULL, plain, HeldFileTry::failed},
      {ERROR_FILE_EXISTS, plain, HeldFileTry::failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + " " + c.path);
    // The operation's error stays the thread's last error, which a caller reads afterwards.
    SetLastError(c.error);
    EXPECT_EQ(outcomeOfOpeningFailure(c.error, c.path), c.opening);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A rename's or a deletion's refusal: a sharing violation (32) and a lock violation (33) are a
// holder's whatever the files are; "access denied" (5) is a holder's only where a file that the
// operation concerns is held, and otherwise the file's own or its folder's; any other error is no
// holder's. (wine renames over a read-only file, so the rename's refusal of one shows only here.)
TEST(RemovalFailure, IsAHoldersOnlyWhereTheSystemOrAHeldFileSaysSo) {
  const struct {
    unsigned long error;
    bool heldFileConcerned;
    HeldFileTry outcome;
  } cases[] = {
      {32, false, HeldFileTry::held},
      {32, true, HeldFileTry::held},
      {33, false, HeldFileTry::held},
      {33, true, HeldFileTry::held},
      {5, true, HeldFileTry::held},
      {5, false, HeldFileTry::failed},
      {2, true, HeldFileTry::failed},    // ERROR_FILE_NOT_FOUND
      {112, true, HeldFileTry::failed},  // ERROR_DISK_FULL
      {183, false, HeldFileTry::failed}, // ERROR_ALREADY_EXISTS
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + (c.heldFileConcerned ? ", a file held" : ", none held"));
    EXPECT_EQ(outcomeOfRemovalFailure(c.error, c.heldFileConcerned), c.outcome);
  }
}

}  // namespace
