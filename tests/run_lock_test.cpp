// End-to-end tests of the lock that keeps a second run out of a program folder while one is going
// on: a run that finds the lock held says so, waits, and goes on once it is let go; where no lock
// can be had at all, the run does its job without one. (How long a run waits at most is the
// run frame's unit test, with a bound of its own.)
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/end_to_end.h"
#include "support/file_faults.h"

namespace fs = std::filesystem;

namespace {

const char waitLine[] =
    u8" Программа уже работает в этой папке; ожидается окончание другого запуска\n";

std::string keyIdLine() { return u8" Ищется обновление для ключа с id=123456789\n"; }

TEST_F(EndToEnd, RunWaitsWhileAnotherHoldsTheFoldersLockAndGoesOnWithoutOne) {
  enum class Lock {
    heldByAnotherRun,  // and let go once the run has said that it waits
    cannotBeMade,      // a folder in the lock file's place
  };
  const struct {
    const char* what;
    Lock lock;
    const char* waits;  // what the run says before it goes on
  } cases[] = {
      {"held by another run", Lock::heldByAnotherRun, waitLine},
      {"no lock file can be made", Lock::cannotBeMade, ""},
  };
  int counter = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(app_ / "V2C");
    fs::remove_all(app_ / "C2V");
    fs::remove(app_ / "keyfreshen.log");
    issue("u.v2c", {"--counter", std::to_string(++counter)});
    const std::string stateBefore = keyState();
    std::unique_ptr<ExclusiveHold> otherRun;
    if (c.lock == Lock::heldByAnotherRun) {
      otherRun = lockAsARunDoes(app_ / "keyfreshen.lock");
      ASSERT_TRUE(otherRun);
    } else {
      fs::create_directory(app_ / "keyfreshen.lock");
    }
    OutputWatch watch;
    ProcessOptions options;
    options.watch = &watch;

    ProcessResult result;
    std::thread running([&] { result = run(options); });
    if (otherRun) {
      const bool waits = watch.waitFor(consoleBytes(waitLine), 60);
      EXPECT_TRUE(waits);
      // While it waits it has neither written to the log nor asked the key.
      if (waits) {
        EXPECT_FALSE(fs::exists(app_ / "keyfreshen.log"));
        EXPECT_EQ(keyState(), stateBefore);
      }
      otherRun.reset();
    }
    running.join();

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + c.waits + installed("u.v2c")));
    EXPECT_TRUE(logIs(log(), {keyIdLine() + installed("u.v2c")}));
    const std::string state = keyState();
    EXPECT_NE(state.find("<update_counter>" + std::to_string(counter) + "<"), std::string::npos);
    EXPECT_EQ(onlySnapshot(), state);
    fs::remove_all(app_ / "keyfreshen.lock");
  }
}

}  // namespace
