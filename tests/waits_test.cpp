// End-to-end tests of the run's waits for files that another program holds, as they add up over a
// run: what a run may wait in all is spent by waiting alone (not by the wait for another run, nor
// by the run's own work), and once it is spent every held file is tried once; a log that another
// program holds part-way through a run takes no more lines, and the console says so. The holder is
// this test program: a lease on POSIX (as a file server holds a file that a client has open), an
// opening that shares nothing on Windows. Each run's bound is a second (a setting of the program
// linked with the simulated key), so that its allowance is four seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/end_to_end.h"
#include "support/file_faults.h"

namespace fs = std::filesystem;

namespace {

constexpr int hangTimeoutSeconds = 60;

// Holds `file` against this program's openings as another program would; null where nothing can.
std::unique_ptr<ExclusiveHold> holdAsAnotherProgram(const fs::path& file) {
  std::unique_ptr<ExclusiveHold> hold = holdLease(file);
  if (!hold) hold = holdExclusively(file);
  return hold;
}

// The lines of a wait for the held file `path` of at most a second.
std::string waitLines(const fs::path& path) {
  return u8" Файл \"" + path.string() +
         u8"\" занят другой программой (например, антивирусом);\n ожидание не более 1 с.\n";
}

// What the system says of a file that another program holds, as the program names it.
std::string heldCause() {
  return isWindowsBuild() ? u8"файл занят другой программой (32)"
                          : u8"файл занят другой программой (EAGAIN)";
}

// The failure lines of an update file held past the wait.
std::string heldUpdateLines(const std::string& name) {
  return failureLine(name, u8"Не удалось прочитать файл: " + heldCause()) +
         u8"   Дождитесь, пока другая программа освободит файл, и запустите\n"
         u8"   программу снова.\n";
}

class HeldFileWaits : public EndToEnd {
 protected:
  ProcessOptions boundOfASecond() const {
    ProcessOptions options;
    options.timeoutSeconds = hangTimeoutSeconds;
    options.environment = {{"KEYFRESHEN_HELD_FILE_WAIT_SECONDS", "1"}};
    return options;
  }
};

// A run waits longer than its whole allowance for held files (four seconds) for another run of its
// key to end, then meets an update file that its holder lets go a moment after the run asked for it. The
// wait for the other run spent nothing of the allowance: the run waits for the file, says so, and
// installs it.
TEST_F(HeldFileWaits, WaitForAnotherRunSpendsNothingOfTheAllowanceForHeldFiles) {
  issue("u.v2c");
  const fs::path update = app_ / "V2C" / "u.v2c";
  std::unique_ptr<ExclusiveHold> hold = holdAsAnotherProgram(update);
  if (!hold) GTEST_SKIP() << "nothing can hold a file against the program here";
  fs::create_directories(app_ / "keyfreshen.runs");
  std::unique_ptr<ExclusiveHold> otherRun =
      lockAsARunDoes(app_ / "keyfreshen.runs" / (std::string(keyId) + ".lock"));
  ASSERT_TRUE(otherRun);
  ProcessOptions options = boundOfASecond();
  OutputWatch watch;
  options.watch = &watch;
  ProcessResult result;
  std::thread running([&] { result = run(options); });
  const std::string lockWait =
      u8" Программа уже запущена из этой папки; ожидание её окончания (не более 60 с).\n";
  EXPECT_TRUE(watch.waitFor(consoleBytes(lockWait), hangTimeoutSeconds));
  std::this_thread::sleep_for(std::chrono::seconds(5));
  otherRun.reset();
  const bool waited = watch.waitFor(consoleBytes(waitLines(update)), hangTimeoutSeconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  hold.reset();
  running.join();

  EXPECT_TRUE(waited);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lockWait + waitLines(update) +
                                     installed("u.v2c") + recordLine()));
  EXPECT_NE(keyState().find("<update_counter>1<"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), keyState());
}

// Six update files held for the whole run, each past the bound of a second: the first four use up
// the run's allowance of four seconds, each with its lines of a wait; the fifth and the sixth are
// tried once, without a wait and without those lines, and every one of them is reported as held.
TEST_F(HeldFileWaits, FilesHeldAfterTheAllowanceIsSpentAreTriedOnceWithoutAWait) {
  std::vector<std::unique_ptr<ExclusiveHold>> holds;
  std::string expected;
  for (int number = 1; number <= 6; ++number) {
    const std::string name = "u" + std::to_string(number) + ".v2c";
    issue(name, {"--counter", std::to_string(number)});
    holds.push_back(holdAsAnotherProgram(app_ / "V2C" / name));
    if (!holds.back()) GTEST_SKIP() << "nothing can hold a file against the program here";
    expected += (number <= 4 ? waitLines(app_ / "V2C" / name) : "") + heldUpdateLines(name);
  }
  const std::string stateBefore = keyState();

  const ProcessResult result = run(boundOfASecond());
  holds.clear();

  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + expected + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + expected + recordLine()}));
  EXPECT_EQ(keyState(), stateBefore);
  EXPECT_EQ(onlySnapshot(), stateBefore);
}

// Another program takes the log part-way through a run and keeps it: the next line waits for it
// as for any held file, and past the bound the console says once that the log takes no more lines
// of this run, with the cause. Every later line stands on the console only and costs no further
// wait; the log holds the run's lines up to the hold, with no gap that looks whole. The key and
// its record are the run's as ever.
TEST_F(HeldFileWaits, LogHeldPartWayThroughTheRunTakesNoMoreLinesAndTheConsoleSaysSo) {
  for (int number = 1; number <= 3; ++number) {
    issue("u" + std::to_string(number) + ".v2c", {"--counter", std::to_string(number)});
  }
  const fs::path logPath = app_ / "keyfreshen.log";
  writeBytes(logPath, "");
  if (!holdAsAnotherProgram(logPath)) GTEST_SKIP() << "nothing can hold a file against the program here";
  ProcessOptions options = boundOfASecond();
  // The key takes its time over each update: the test takes the log while the second is installed.
  options.environment.push_back({"SIMKEY_UPDATE_MILLISECONDS", "1500"});
  OutputWatch watch;
  options.watch = &watch;
  ProcessResult result;
  std::unique_ptr<ExclusiveHold> hold;
  std::thread running([&] { result = run(options); });
  EXPECT_TRUE(watch.waitFor(consoleBytes(installed("u1.v2c")), hangTimeoutSeconds));
  hold = holdAsAnotherProgram(logPath);
  running.join();
  hold.reset();

  const std::string word = u8"Не удалось дописать журнал \"" + logPath.string() +
                           u8"\".\nПричина: " + heldCause() +
                           u8".\nСледующие сообщения этого запуска выводятся только на экран.\n";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + installed("u1.v2c") +
                                     waitLines(logPath) + word + installed("u2.v2c") +
                                     installed("u3.v2c") + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + installed("u1.v2c")}));
  EXPECT_NE(keyState().find("<update_counter>3<"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), keyState());
}

}  // namespace
