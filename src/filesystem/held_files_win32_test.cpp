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
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "filesystem/file_lock.h"
#include "filesystem/file_reading.h"
#include "filesystem/file_replacement.h"
#include "filesystem/held_files_win32.h"
#include "filesystem/output_file.h"
#include "support/refusal_faults.h"
#include "support/test_clock.h"
#include "support/test_folder.h"

using namespace std::chrono_literals;

// For a test's report.
void PrintTo(Renamed renamed, std::ostream* out) {
  *out << (renamed == Renamed::done      ? "done"
           : renamed == Renamed::refused ? "refused"
                                         : "sourceHeld");
}

void PrintTo(FileReading::Outcome outcome, std::ostream* out) {
  const char* const names[] = {"read", "notAFile", "gone", "held", "failed", "outOfMemory"};
  *out << names[static_cast<int>(outcome)];
}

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

constexpr ByteMemory mallocMemory{std::malloc, std::free};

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
         const FileReading reading = readListedFile(path, true, mallocMemory);
         return reading.outcome == FileReading::Outcome::read &&
                std::string(reading.bytes.data(), reading.bytes.size()) == "held bytes";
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
         return readListedFile(folder_.pathOf("nothing.v2c"), true, mallocMemory).outcome ==
                FileReading::Outcome::gone;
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

// What the files themselves refuse, made by support/refusal_faults where wine, which runs every
// program as root, refuses nothing: none, a file that the user may not remove (its folder's rights
// forbid it), or a file whose deletion waits for its last holder (every opening of it refused).
enum class Denial { none, removalForbidden, deletionPending };

// The fault that makes the file at `path` refuse as `denial` says; null for none.
std::unique_ptr<RefusalFault> deny(Denial denial, const std::string& path) {
  switch (denial) {
    case Denial::none: return nullptr;
    case Denial::removalForbidden: return forbidRemovals(std::filesystem::path(path).parent_path());
    case Denial::deletionPending: return pendDeletion(path);
  }
  return nullptr;
}

// Whether another program keeps an entry from being renamed or deleted, asked of real files: a
// handle that does not share deletion does, whatever else it shares, and so does the last holder
// of a file whose deletion waits for it (the opening for deletion and the look at the attributes
// are refused with "access denied"); a handle that shares deletion, the file's own refusal
// (read-only), the user's rights (the opening for deletion refused with "access denied", the
// attributes shown), a folder and nothing at the name are no holder's. The thread's last error,
// which the caller may read after it, stays as it was.
TEST_F(HeldFileOperations, HeldAgainstRemovalOnlyWhereAHolderKeepsTheRemovalOut) {
  const std::string plain = folder_.writeFile("plain", "x");
  const std::string readOnly = folder_.writeFile("read-only", "x");
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string folder = folder_.makeDirectory("folder");
  const std::string nothing = folder_.pathOf("nothing");
  constexpr DWORD noHolder = MAXDWORD;
  constexpr DWORD allSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const struct {
    const char* what;
    const std::string& path;
    DWORD holderAccess;
    DWORD holderSharing;  // noHolder: nobody holds it
    Denial denial;
    bool held;
  } cases[] = {
      {"held for reading, sharing all but deletion", plain, GENERIC_READ, scannerSharing,
       Denial::none, true},
      {"held for writing, sharing nothing", plain, GENERIC_WRITE, 0, Denial::none, true},
      {"held sharing deletion", plain, GENERIC_READ, allSharing, Denial::none, false},
      {"nobody holds it", plain, 0, noHolder, Denial::none, false},
      {"read-only", readOnly, 0, noHolder, Denial::none, false},
      {"a folder", folder, 0, noHolder, Denial::none, false},
      {"nothing at the name", nothing, 0, noHolder, Denial::none, false},
      {"the user may not remove it", plain, 0, noHolder, Denial::removalForbidden, false},
      {"its deletion waits for its holder", plain, 0, noHolder, Denial::deletionPending, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Holder> holder;
    if (c.holderSharing != noHolder) {
      holder = std::make_unique<Holder>(c.path, c.holderAccess, c.holderSharing);
      ASSERT_TRUE(holder->holds());
    }
    const std::unique_ptr<RefusalFault> fault = deny(c.denial, c.path);
    SetLastError(ERROR_IO_DEVICE);
    const bool held = isHeldAgainstRemoval(c.path);
    const DWORD error = GetLastError();
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_IO_DEVICE));
    // The opening for deletion was refused, and for a pending deletion the attributes too.
    if (fault) {
      EXPECT_EQ(fault->struck(), c.denial == Denial::deletionPending ? 2 : 1);
    }
  }
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The reading of an update file: a holder that keeps readers out is waited for up to the bound,
// and then told as a holder's (a sharing violation); so is a file whose deletion waits for its
// holder, although every try of it was refused with "access denied". A holder that has the file
// open for writing but shares reading keeps nobody out, as the reading itself shares writing: the
// reading neither waits nor fails; nor does a file that the user may read but not remove.
// Nothing at the name is gone; a folder, where the listing did not tell the type, is no file and
// is not opened.
TEST_F(HeldFileOperations, ReadingWaitsOnlyForAHolderThatKeepsReadersOut) {
  const std::string plain = folder_.writeFile("u.v2c", "<hasp_info/>");
  const std::string folder = folder_.makeDirectory("folder.v2c");
  const std::string nothing = folder_.pathOf("nothing.v2c");
  constexpr DWORD noHolder = MAXDWORD;
  const struct {
    const char* what;
    const std::string& path;
    bool knownPlainFile;
    DWORD holderAccess;
    DWORD holderSharing;  // noHolder: nobody holds it
    Denial denial;
    FileReading::Outcome outcome;
    SystemError::Kind kind;
    const char* code;
    std::vector<long long> pauses;
  } cases[] = {
      {"held keeping readers out", plain, true, GENERIC_READ, 0, Denial::none,
       FileReading::Outcome::held, SystemError::Kind::held, "32", {20, 40, 40}},
      {"its deletion waits for its holder", plain, true, 0, noHolder, Denial::deletionPending,
       FileReading::Outcome::held, SystemError::Kind::held, "32", {20, 40, 40}},
      {"its deletion waits for its holder, type not told", plain, false, 0, noHolder,
       Denial::deletionPending, FileReading::Outcome::held, SystemError::Kind::held, "32",
       {20, 40, 40}},
      {"held for writing, sharing reading", plain, true, GENERIC_WRITE, FILE_SHARE_READ,
       Denial::none, FileReading::Outcome::read, SystemError::Kind::none, "", {}},
      {"held for reading and writing, sharing reading", plain, false,
       GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, Denial::none,
       FileReading::Outcome::read, SystemError::Kind::none, "", {}},
      {"nobody holds it", plain, false, 0, noHolder, Denial::none,
       FileReading::Outcome::read, SystemError::Kind::none, "", {}},
      {"the user may not remove it", plain, true, 0, noHolder, Denial::removalForbidden,
       FileReading::Outcome::read, SystemError::Kind::none, "", {}},
      {"nothing, listed as a file", nothing, true, 0, noHolder, Denial::none,
       FileReading::Outcome::gone, SystemError::Kind::notFound, "2", {}},
      {"nothing, type not told", nothing, false, 0, noHolder, Denial::none,
       FileReading::Outcome::gone, SystemError::Kind::notFound, "2", {}},
      {"a folder, type not told", folder, false, 0, noHolder, Denial::none,
       FileReading::Outcome::notAFile, SystemError::Kind::none, "", {}},
  };
  const ScopedHeldFileWaiting waiting = waitingFor(100ms);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Holder> holder;
    if (c.holderSharing != noHolder) {
      holder = std::make_unique<Holder>(c.path, c.holderAccess, c.holderSharing);
      ASSERT_TRUE(holder->holds());
    }
    const std::unique_ptr<RefusalFault> fault = deny(c.denial, c.path);
    clock_.pauses.clear();

    const FileReading reading = readListedFile(c.path, c.knownPlainFile, mallocMemory);

    EXPECT_EQ(reading.outcome, c.outcome);
    EXPECT_EQ(reading.error.kind, c.kind);
    EXPECT_EQ(reading.error.code, c.code);
    EXPECT_EQ(std::string(reading.bytes.data() ? reading.bytes.data() : "", reading.bytes.size()),
              c.outcome == FileReading::Outcome::read ? "<hasp_info/>" : "");
    EXPECT_EQ(clock_.pauses, c.pauses);
  }
}

// "Access denied" names neither file of a rename: Windows gives it for a file that another program
// holds open as for a read-only file, a folder at the name or a folder that forbids the change. The
// system is made to give it for every try (support/refusal_faults), so that only the files decide:
// where nobody holds either, the rename fails at the first try and keeps the error; where one of
// them is held, it waits for it up to the bound, no longer, and then says whether the source was
// held (no other name would help) or the target (another name may), with a sharing violation as
// the error. The same holds for a rename as a new name and for a deletion.
TEST_F(HeldFileOperations, AccessDeniedWaitsOnlyWhereAFileOfTheOperationIsHeld) {
  const std::vector<long long> oneBound = {20, 40, 40};
  const struct {
    const char* what;
    bool holdSource;
    bool targetThere;
    bool holdTarget;
    Renamed renamed;
    std::vector<long long> pauses;
    DWORD error;
  } cases[] = {
      {"nobody holds either, a target there", false, true, false, Renamed::refused, {}, 5},
      {"nobody holds either, no target", false, false, false, Renamed::refused, {}, 5},
      {"the source held, no target", true, false, false, Renamed::sourceHeld, oneBound, 32},
      {"the source held, a target there", true, true, false, Renamed::sourceHeld, oneBound, 32},
      {"the target held", false, true, true, Renamed::refused, oneBound, 32},
      {"both held", true, true, true, Renamed::sourceHeld, oneBound, 32},
  };
  const ScopedHeldFileWaiting waiting = waitingFor(100ms);
  for (const bool asNew : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(asNew ? "as a new name, " : "over the target, ") + c.what);
      const std::string source = folder_.writeFile("new.C2V.0123456789abcdef.tmp", "new state");
      const std::string target = folder_.pathOf("key.C2V");
      if (c.targetThere) writeBytes(target, "old state");
      std::unique_ptr<Holder> sourceHolder, targetHolder;
      if (c.holdSource) sourceHolder = std::make_unique<Holder>(source, GENERIC_READ, scannerSharing);
      if (c.holdTarget) targetHolder = std::make_unique<Holder>(target, GENERIC_READ, scannerSharing);
      clock_.pauses.clear();
      const auto fault = refuseRemovals(folder_.root(), ERROR_ACCESS_DENIED, everyCall);
      ASSERT_TRUE(fault);

      const Renamed renamed = asNew ? renameAsNew(source, target) : renameOver(source, target);
      const DWORD error = GetLastError();

      EXPECT_EQ(renamed, c.renamed);
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(clock_.pauses, c.pauses);
      EXPECT_EQ(fault->struck(), static_cast<int>(c.pauses.size()) + 1);
      sourceHolder.reset();
      targetHolder.reset();
      EXPECT_EQ(readBytes(source), "new state");
      if (c.targetThere) {
        EXPECT_EQ(readBytes(target), "old state");
      } else {
        EXPECT_FALSE(std::filesystem::exists(target));
      }
      std::filesystem::remove(source);
      std::filesystem::remove(target);
    }
  }

  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "a deletion of a held file" : "a deletion of a file nobody holds");
    const std::string file = folder_.writeFile("leftover.tmp", "x");
    std::unique_ptr<Holder> holder;
    if (held) holder = std::make_unique<Holder>(file, GENERIC_READ, scannerSharing);
    clock_.pauses.clear();
    const auto fault = refuseRemovals(folder_.root(), ERROR_ACCESS_DENIED, everyCall);

    EXPECT_FALSE(removeFile(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(clock_.pauses, held ? oneBound : std::vector<long long>{});
    holder.reset();
    EXPECT_EQ(readBytes(file), "x");
  }
  EXPECT_TRUE(words_.empty());
}

// "Access denied" that the files themselves give, with no other program's handle on them: where
// the user may not remove the files of the folder, a rename or a deletion fails at the first try
// and keeps the error; where the deletion of a file that the operation concerns waits for its last
// holder, the operation waits for it up to the bound, as for any holder, and then says so as the
// holder's rename does (a sharing violation; whether the source was the one held).
TEST_F(HeldFileOperations, AccessDeniedOfTheFilesThemselvesWaitsOnlyForADeletionPending) {
  const std::vector<long long> oneBound = {20, 40, 40};
  enum class Operation { renameOver, renameAsNew, deletion };
  enum class Denied { theFolder, theSource, theTarget };
  const struct {
    const char* what;
    Operation operation;
    Denied denied;
    Renamed renamed;  // for a rename
    std::vector<long long> pauses;
    DWORD error;
  } cases[] = {
      {"a rename over the target, the user may not remove", Operation::renameOver,
       Denied::theFolder, Renamed::refused, {}, 5},
      {"a rename as a new name, the user may not remove", Operation::renameAsNew,
       Denied::theFolder, Renamed::refused, {}, 5},
      {"a deletion, the user may not remove", Operation::deletion, Denied::theFolder,
       Renamed::refused, {}, 5},
      {"a rename over the target, the source pending deletion", Operation::renameOver,
       Denied::theSource, Renamed::sourceHeld, oneBound, 32},
      {"a rename as a new name, the source pending deletion", Operation::renameAsNew,
       Denied::theSource, Renamed::sourceHeld, oneBound, 32},
      {"a rename over the target, the target pending deletion", Operation::renameOver,
       Denied::theTarget, Renamed::refused, oneBound, 32},
      {"a deletion, the file pending deletion", Operation::deletion, Denied::theSource,
       Renamed::refused, oneBound, 5},
  };
  const ScopedHeldFileWaiting waiting = waitingFor(100ms);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = folder_.writeFile("new.C2V.0123456789abcdef.tmp", "new state");
    const std::string target = folder_.pathOf("key.C2V");
    if (c.operation == Operation::renameOver) writeBytes(target, "old state");
    clock_.pauses.clear();
    const std::unique_ptr<RefusalFault> fault =
        c.denied == Denied::theFolder   ? forbidRemovals(folder_.root())
        : c.denied == Denied::theSource ? pendDeletion(source)
                                        : pendDeletion(target);
    ASSERT_TRUE(fault);

    Renamed renamed = Renamed::done;
    bool deleted = false;
    switch (c.operation) {
      case Operation::renameOver: renamed = renameOver(source, target); break;
      case Operation::renameAsNew: renamed = renameAsNew(source, target); break;
      case Operation::deletion: deleted = removeFile(source); break;
    }
    const DWORD error = GetLastError();

    if (c.operation == Operation::deletion) {
      EXPECT_FALSE(deleted);
    } else {
      EXPECT_EQ(renamed, c.renamed);
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(clock_.pauses, c.pauses);
    EXPECT_GE(fault->struck(), 1);
    EXPECT_EQ(readBytes(source), "new state");
    if (c.operation == Operation::renameOver) {
      EXPECT_EQ(readBytes(target), "old state");
    } else {
      EXPECT_FALSE(std::filesystem::exists(target));
    }
    std::filesystem::remove(source);
    std::filesystem::remove(target);
  }
  EXPECT_TRUE(words_.empty());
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
