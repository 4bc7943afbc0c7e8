// End-to-end tests of the locks of a program folder: a key's lock keeps a second run for the same
// key out while one is going on (a run that finds it held says so, waits, and goes on once it is
// let go); the log's lock says which run writes the log itself. Where a lock cannot be had at all,
// the run ends before the key changes. (How long a run waits at most is the run frame's unit test,
// with a bound of its own; runs for different keys at once are the fleet's tests.)
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/end_to_end.h"
#include "support/file_faults.h"

namespace fs = std::filesystem;

namespace {

// The program's own runs wait a minute at most, and say so.
const char waitLine[] =
    u8" Программа уже запущена из этой папки; ожидание её окончания (не более 60 с).\n";

// Another run of the same key holds its lock: this run, which has asked the key for its id, says
// that it waits, in the log too, and goes on once the other lets go, with nothing installed or
// recorded while it waited.
TEST_F(EndToEnd, RunWaitsWhileAnotherRunOfTheKeyHoldsItsLockAndGoesOnOnceItIsLetGo) {
  issue("u.v2c", {"--counter", "1"});
  const std::string stateBefore = keyState();
  fs::create_directories(app_ / "keyfreshen.runs");
  std::unique_ptr<ExclusiveHold> otherRun =
      lockAsARunDoes(app_ / "keyfreshen.runs" / (std::string(keyId) + ".lock"));
  ASSERT_TRUE(otherRun);
  OutputWatch watch;
  ProcessOptions options;
  options.watch = &watch;

  ProcessResult result;
  std::thread running([&] { result = run(options); });
  const bool waits = watch.waitFor(consoleBytes(waitLine), 60);
  EXPECT_TRUE(waits);
  if (waits) {
    EXPECT_TRUE(logIs(log(), {keyIdLine() + waitLine}));
    EXPECT_EQ(keyState(), stateBefore);
    EXPECT_TRUE(fs::is_empty(app_ / "C2V"));
  }
  otherRun.reset();
  running.join();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + waitLine + installed("u.v2c") + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + waitLine + installed("u.v2c") + recordLine()}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
}

// A lock that cannot be had for any reason but another run ends the run before the key is asked:
// two runs that both went on without it could leave the newest C2V file with an older state than
// the key's. The report names the lock file and what to do; nothing reaches the log, which another
// run may be writing.
TEST_F(EndToEnd, LockThatCannotBeHadEndsTheRunBeforeTheKeyIsAsked) {
  // What the report names as standing there on POSIX: a link is refused by its opening (ELOOP),
  // a folder or a FIFO once it is open. Where a link or a FIFO cannot be made (wine), a folder
  // stands in for it, which Windows names by its attribute.
  const struct {
    const char* what;
    void (*make)(const fs::path& lock, const fs::path& folder);
    const char* posixType;
  } cases[] = {
      {"a folder in the lock file's place",
       [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }, "S_IFDIR"},
      {"a symbolic link in the lock file's place",
       [](const fs::path& lock, const fs::path& folder) {
         writeBytes(folder / "elsewhere.lock", "");
         if (!makeSymbolicLink((folder / "elsewhere.lock").string(), lock)) {
           fs::create_directory(lock);
         }
       },
       "ELOOP"},
      {"a dangling symbolic link in the lock file's place",
       [](const fs::path& lock, const fs::path& folder) {
         if (!makeSymbolicLink((folder / "made-through-the-link").string(), lock)) {
           fs::create_directory(lock);
         }
       },
       "ELOOP"},
      // Opening it would wait for a writer that never comes.
      {"a FIFO in the lock file's place",
       [](const fs::path& lock, const fs::path&) {
         if (!makeFifo(lock)) fs::create_directory(lock);
       },
       "S_IFIFO"},
  };
  const bool posix = fs::path::preferred_separator == '/';
  issue("u.v2c", {"--counter", "1"});
  const std::string stateBefore = keyState();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path lock = app_ / "keyfreshen.lock";
    c.make(lock, scratch_.root());

    ProcessOptions options;
    options.timeoutSeconds = 30;
    const ProcessResult result = run(options);

    const std::string report = u8"Не удалось заблокировать файл \"" + lock.string() +
                               u8"\".\nПричина: это не обычный файл (" +
                               (posix ? c.posixType : "FILE_ATTRIBUTE_DIRECTORY") + ").\n" +
                               removeWhatStandsThere;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + report + "\r\n\n"));
    EXPECT_FALSE(fs::exists(app_ / "keyfreshen.log"));
    EXPECT_FALSE(fs::exists(app_ / "C2V"));
    EXPECT_FALSE(fs::exists(scratch_ / "made-through-the-link"));
    EXPECT_EQ(keyState(), stateBefore);
    fs::remove_all(lock);
  }
}

// A file system that takes no locks at all (some network shares; strace makes flock fail with
// ENOLCK): the run ends before the key is asked, and says what helps.
TEST_F(EndToEnd, LockThatTheFileSystemCannotTakeEndsTheRunAndSaysWhatHelps) {
  if (straceProgram().empty()) GTEST_SKIP() << "no strace here to make the system call fail";
  issue("u.v2c", {"--counter", "1"});
  const std::string stateBefore = keyState();
  ProcessOptions options;
  options.program = straceProgram();
  options.environment = tracedEnvironment();
  options.arguments = {"-f", "-qq", "-o", "/dev/null", "-e", "inject=flock:error=ENOLCK",
                       program_.string()};

  const ProcessResult result = run(options);

  const std::string report = u8"Не удалось заблокировать файл \"" +
                             (app_ / "keyfreshen.lock").string() +
                             u8"\":\nфайловая система не поддерживает блокировку (ENOLCK).\n"
                             u8"Ключ не изменялся.\n"
                             u8"Запустите программу из папки на локальном диске.\n";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + report + "\r\n\n"));
  EXPECT_FALSE(fs::exists(app_ / "keyfreshen.log"));
  EXPECT_EQ(keyState(), stateBefore);
}

// A file server's lease on the lock file (Samba, the NFS server) keeps its opening out past the
// bound (here a second, set for the test program): the run says that it waits, then ends before
// the key is asked, naming the lock file as held by another program, not as one it may not use.
TEST_F(EndToEnd, LockFileUnderALeasePastTheBoundEndsTheRunNamingTheHolder) {
  issue("u.v2c", {"--counter", "1"});
  const std::string stateBefore = keyState();
  const fs::path lock = app_ / "keyfreshen.lock";
  writeBytes(lock, "");
  const std::unique_ptr<ExclusiveHold> lease = holdLease(lock);
  if (!lease) GTEST_SKIP() << "no lease can be had here";
  ProcessOptions options;
  options.environment = {{"KEYFRESHEN_HELD_FILE_WAIT_SECONDS", "1"}};

  const ProcessResult result = run(options);

  const std::string wait = u8" Файл \"" + lock.string() +
                           u8"\" занят другой программой (например, антивирусом);\n ожидание не "
                           u8"более 1 с.\n";
  const std::string report = u8"Не удалось открыть файл \"" + lock.string() +
                             u8"\":\nон занят другой программой (EAGAIN).\n"
                             u8"Ключ не изменялся.\n"
                             u8"Дождитесь, пока другая программа освободит файл, и запустите "
                             u8"программу снова.\n";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + wait + report + "\r\n\n"));
  EXPECT_FALSE(fs::exists(app_ / "keyfreshen.log"));
  EXPECT_EQ(keyState(), stateBefore);
}

}  // namespace
