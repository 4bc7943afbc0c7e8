// The run frame's lock of the program folder. This test program's key API is the scripted fake
// of update_pass_test.cpp; a run that ends at the lock never reaches it, which the folders and
// the log that such a run never makes show.
#include "run/run_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "filesystem/file_lock.h"
#include "filesystem/output_file.h"
#include "run/interruption.h"
#include "support/console_corpus.h"
#include "support/file_faults.h"
#include "support/test_clock.h"
#include "support/test_folder.h"
#include "support/text_console.h"

using namespace std::chrono_literals;

namespace {

// Another run holds the folder's lock past the bound: this one says that it waits, then gives
// up with a report on the console only, before it opens the log, makes a folder or asks the key.
TEST(RunFrame, RunThatWaitsPastItsBoundEndsBeforeTheLogAndTheKey) {
  const TestFolder folder;
  const ExclusiveFileLock otherRun(folder.pathOf("keyfreshen.lock"),
                                   ExclusiveFileLock::Wait::untilFree);
  ASSERT_TRUE(otherRun.held());
  TextConsole console;

  // The folder as the program finds its own: absolute, ending in its separator.
  const std::string programFolder = (folder / "").string();
  EXPECT_EQ(runInProgramFolder(programFolder, console, 300ms), 1);

  // The console stream takes the Windows-1251 text; the console writer converts it.
  const std::string end =
      // A bound of a part of a second is shown as a whole one.
      " Программа уже запущена из этой папки; ожидание её окончания (не более 1 с).\n"
      "Другой запуск программы из этой папки не закончился за 1 с.\n"
      "Ключ не изменялся.\n"
      "Дождитесь окончания другого запуска и запустите программу снова.\n\r\n\n";
  const std::string shown = console.str();
  noteRunLines(windows1251ToUtf8(shown));
  ASSERT_GE(shown.size(), end.size());
  EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
  // The log-name line comes just before, once.
  EXPECT_NE(shown.find("---- Лог файл :\""), std::string::npos);
  for (const char* name : {"keyfreshen.log", "C2V", "V2C"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(std::filesystem::exists(folder / name));
  }
}

// A request to end the program while the run waits for the lock ends the waiting at once, long
// before the bound, with the key untouched and nothing written.
TEST(RunFrame, InterruptionWhileWaitingForTheLockEndsTheRunAtOnce) {
  const TestFolder folder;
  const ExclusiveFileLock otherRun(folder.pathOf("keyfreshen.lock"),
                                   ExclusiveFileLock::Wait::untilFree);
  ASSERT_TRUE(otherRun.held());
  TextConsole console;
  requestInterruption();

  // A bound that no test run reaches: only the request can end the waiting.
  const int exitCode = runInProgramFolder((folder / "").string(), console, 3600s);
  forgetInterruptions();

  EXPECT_EQ(exitCode, 1);
  const std::string end =
      " Программа уже запущена из этой папки; ожидание её окончания (не более 3600 с).\n"
      "Работа программы прервана; ключ не изменялся.\n\r\n\n";
  const std::string shown = console.str();
  noteRunLines(windows1251ToUtf8(shown));
  ASSERT_GE(shown.size(), end.size());
  EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
  for (const char* name : {"keyfreshen.log", "C2V", "V2C"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(std::filesystem::exists(folder / name));
  }
}

// The word of a wait for a file that another program holds: one line on the console, and the same
// in the log once the run writes to it, but never in the log about the log itself, which cannot
// take it while it is held. The bound shows in whole seconds, rounded up.
TEST(RunFrame, WordOfAWaitForAHeldFileGoesToTheConsoleAndToTheLogThatTakesLines) {
  const TestFolder folder;
  const std::string c2v = "C:\\app\\C2V\\123_260101-120000.C2V";
  const struct {
    const char* what;
    bool logTakesLines;
    bool aboutTheLog;
    std::chrono::milliseconds bound;
    const char* seconds;
    bool inTheLog;
  } cases[] = {
      {"the log takes lines", true, false, 30000ms, "30", true},
      {"the log does not yet", false, false, 30000ms, "30", false},
      {"about the log itself", true, true, 30000ms, "30", false},
      {"a bound of 999 ms", true, false, 999ms, "1", true},
      {"a bound of 1000 ms", true, false, 1000ms, "1", true},
      {"a bound of 1001 ms", true, false, 1001ms, "2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A log of the case's own: one that took no line is still open (Windows would not delete it).
    OutputFile log((folder / "").string().c_str(), std::string(c.what) + ".log");
    ASSERT_TRUE(log.open("a"));  // as the run opens it
    TextConsole console;
    HeldFileWord word(console, log);
    if (c.logTakesLines) word.letLogTakeLines();
    const HeldFileWaiting waiting = word.waiting(c.bound);
    EXPECT_EQ(waiting.bound, c.bound);
    const std::string path = c.aboutTheLog ? log.path() : c2v;

    waiting.onLongWait(path, c.bound);
    noteRunLines(windows1251ToUtf8(console.str()));

    const std::string line = " Файл \"" + path +
                             "\" занят другой программой (например, антивирусом);\n ожидание не "
                             "более " + c.seconds + " с.\n";
    EXPECT_EQ(console.str(), line);
    std::string logLines;
    for (const char c : line) logLines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(readBytes(log.path()), c.inTheLog ? logLines : "");
  }
}

// The word comes while an operation waits for a held file, and never waits itself: with the log
// held too (a file server's lease; on Windows a program that shares nothing), the line goes to the
// console at once, with no pause, and the log goes without it.
TEST(RunFrame, WordOfAWaitNeverWaitsForTheLog) {
  const TestFolder folder;
  OutputFile log(nullptr, folder.pathOf("keyfreshen.log"));
  ASSERT_TRUE(log.open("a"));  // as the run opens it; the write closes it again
  log.write("", 0);
  std::unique_ptr<ExclusiveHold> hold = holdLease(log.path());
  if (!hold) hold = holdExclusively(log.path());
  if (!hold) GTEST_SKIP() << "nothing can hold the log against this process here";
  TextConsole console;
  HeldFileWord word(console, log);
  word.letLogTakeLines();
  TestClock clock;
  HeldFileWaiting waiting = word.waiting(30s);
  waiting.clock = &clock;
  const ScopedHeldFileWaiting setting(waiting);
  const std::string c2v = folder.pathOf("C2V");

  waiting.onLongWait(c2v, 30s);

  EXPECT_TRUE(clock.pauses.empty());
  EXPECT_EQ(console.str(), " Файл \"" + c2v +
                               "\" занят другой программой (например, антивирусом);\n ожидание не "
                               "более 30 с.\n");
  hold.reset();
  EXPECT_EQ(readBytes(log.path()), "");
}

// The run's waits for a file that another program holds end at once when the system is about to
// end the process (the window closes, logoff, shutdown), not on a Ctrl+C, after which the process
// goes on.
TEST(RunFrame, WaitsForHeldFilesEndWhenTheSystemEndsTheProcess) {
  const TestFolder folder;
  TextConsole console;
  OutputFile log(nullptr, folder.pathOf("keyfreshen.log"));
  const HeldFileWord word(console, log);
  const HeldFileWaiting waiting = word.waiting(30s);
  ASSERT_TRUE(waiting.stopWaiting);

  EXPECT_FALSE(waiting.stopWaiting());
  requestInterruption();
  EXPECT_FALSE(waiting.stopWaiting());
  requestEnding();
  EXPECT_TRUE(waiting.stopWaiting());
  forgetInterruptions();
}

}  // namespace
