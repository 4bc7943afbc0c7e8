// The run frame: the locks of the keys and of the log, a "V2C" that cannot be listed, the word of a
// wait for a held file. This test program's key API is the scripted fake of
// tests/support/scripted_key_api.h.
#include "run/run_frame.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "filesystem/file_lock.h"
#include "filesystem/output_file.h"
#include "run/interruption.h"
#include "run/run_log.h"
#include "support/console_corpus.h"
#include "support/file_faults.h"
#include "support/listing_faults.h"
#include "support/scripted_key_api.h"
#include "support/refusal_faults.h"
#include "support/test_clock.h"
#include "support/test_folder.h"
#include "support/text_console.h"

using namespace std::chrono_literals;

namespace {

const char keyInfo42[] =
    "<hasp_info><haspscope><hasp id=\"42\"/></haspscope><state n=\"0\"/></hasp_info>";

// Another run of the same key holds its lock: this one, which asked the key for its id first (the
// only question it asks), says that it waits, and gives up past the bound, or at once on a request
// to end the program, with the key untouched and no C2V file made. Its lines stand in the log
// together under its header and key id line.
TEST(RunFrame, RunForAKeyThatAnotherRunHoldsWaitsThenEndsWithTheKeyUntouched) {
  const struct {
    const char* what;
    bool interrupted;
    std::chrono::milliseconds bound;
    const char* end;
  } cases[] = {
      // A bound of a part of a second is shown as a whole one.
      {"past the bound", false, 300ms,
       " Программа уже запущена из этой папки; ожидание её окончания (не более 1 с).\n"
       "Другой запуск программы из этой папки не закончился за 1 с.\n"
       "Ключ не изменялся.\n"
       "Дождитесь окончания другого запуска и запустите программу снова.\n\r\n"},
      // A bound that no test run reaches: only the request can end the waiting.
      {"a request to end the program", true, 3600s,
       " Программа уже запущена из этой папки; ожидание её окончания (не более 3600 с).\n"
       "Работа программы прервана; ключ не изменялся.\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TestFolder folder;
    std::filesystem::create_directories(folder / "keyfreshen.runs");
    const ExclusiveFileLock otherRun(folder.pathOf("keyfreshen.runs/42.lock"),
                                     ExclusiveFileLock::Wait::untilFree);
    ASSERT_TRUE(otherRun.held());
    key = ScriptedKeyApi();
    key.infoAnswers = {{0, keyInfo42}, {0, keyInfo42}};
    TextConsole console;
    if (c.interrupted) requestInterruption();

    // The folder as the program finds its own: absolute, ending in its separator.
    const int exitCode = runInProgramFolder((folder / "").string(), console, c.bound);
    forgetInterruptions();

    EXPECT_EQ(exitCode, 1);
    // The console stream takes the Windows-1251 text; the console writer converts it.
    const std::string end = std::string(c.end) + "\n";
    const std::string shown = console.str();
    noteRunLines(windows1251ToUtf8(shown));
    ASSERT_GE(shown.size(), end.size());
    EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
    std::string logged;
    for (const char ch : std::string(" Ищется обновление для ключа с id=42\n") + c.end) {
      logged += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    }
    const std::string log = readBytes(folder / "keyfreshen.log");
    ASSERT_GE(log.size(), logged.size());
    EXPECT_EQ(log.substr(log.size() - logged.size()), logged) << log;
    EXPECT_EQ(key.infoRequests, 1);
    EXPECT_TRUE(key.installed.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder / "C2V"));
  }
}

// A run that holds the log's lock writes the log itself; another run, for another key, goes on at
// once all the same, its lines in a part of its own, which waits for the first run's end. Here
// the first run is this test, which holds the log's lock past the second run's end.
TEST(RunFrame, RunForAnotherKeyGoesOnWhileAnotherRunWritesTheLog) {
  const TestFolder folder;
  const ExclusiveFileLock otherRun(folder.pathOf("keyfreshen.lock"),
                                   ExclusiveFileLock::Wait::untilFree);
  ASSERT_TRUE(otherRun.held());
  key = ScriptedKeyApi();
  key.infoAnswers = {{0, keyInfo42}, {0, keyInfo42}};
  TextConsole console;

  EXPECT_EQ(runInProgramFolder((folder / "").string(), console, 3600s), 0);

  const std::string shown = console.str();
  EXPECT_EQ(shown.find("Программа уже запущена"), std::string::npos) << shown;
  EXPECT_EQ(key.infoRequests, 2);
  EXPECT_FALSE(std::filesystem::exists(folder / "keyfreshen.log") &&
               readBytes(folder / "keyfreshen.log").find("id=42") != std::string::npos);
  std::vector<std::string> parts;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "keyfreshen.runs")) {
    if (entry.path().extension() == ".log") parts.push_back(readBytes(entry.path()));
  }
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_NE(parts[0].find(" Ищется обновление для ключа с id=42\r\n"), std::string::npos);
  EXPECT_NE(parts[0].find(" В папке \""), std::string::npos);
}

// A "V2C" whose listing cannot be opened ends the run before the key is asked, with what the system
// said and advice that fits it: an error of the medium or of a share is no matter of rights. The
// log holds the report alone, no key id line; "C2V" holds nothing.
TEST(RunFrame, UpdateFolderThatCannotBeListedEndsTheRunBeforeTheKeyIsAsked) {
  const bool windows = std::filesystem::path::preferred_separator == '\\';
  const struct {
    unsigned long posixError;
    unsigned long windowsError;
    const char* posixCause;
    const char* windowsCause;
    const char* advice;
  } cases[] = {
      {EIO, 1117, "ошибка ввода-вывода (EIO)", "ошибка ввода-вывода (1117)",
       "Проверьте диск или сетевую папку и запустите программу снова.\n"},
      {EACCES, 5, "нет доступа (EACCES)", "нет доступа (5)",
       "Дайте права на чтение этой папки и запустите программу снова.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.posixCause);
    const TestFolder folder;
    const std::string v2c = folder.makeDirectory("V2C");
    folder.writeFile(std::string("V2C") + (windows ? "\\" : "/") + "u.v2c", "an update");
    const std::unique_ptr<ListingFault> fault =
        cutListings(v2c, windows ? c.windowsError : c.posixError, openingFails);
    ASSERT_TRUE(fault);
    TextConsole console;

    EXPECT_EQ(runInProgramFolder((folder / "").string(), console, 300ms), 1);

    EXPECT_EQ(fault->struck(), 1);
    const std::string report = "Не удалось прочитать папку \"" + v2c + "\".\nПричина: " +
                               (windows ? c.windowsCause : c.posixCause) +
                               ".\nКлюч не изменялся.\n" + c.advice;
    const std::string shown = console.str();
    noteRunLines(windows1251ToUtf8(shown));
    const std::string end = report + "\r\n\n";
    ASSERT_GE(shown.size(), end.size());
    EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
    // The log's header, then the report: the key was not asked, so no key id line.
    std::string logReport;
    for (const char c : report + "\r\n") {
      logReport += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const std::string log = readBytes(folder / "keyfreshen.log");
    ASSERT_GE(log.size(), logReport.size());
    EXPECT_EQ(log.substr(log.size() - logReport.size()), logReport);
    EXPECT_EQ(log.find("id="), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::is_empty(folder / "C2V"));
  }
}

// The log is a file whose deletion waits for its last holder (a scanner that deleted it and still
// has it open): every opening of it is refused with "access denied", and so is a look at its
// attributes. That is a holder's: the run waits for it once, up to the bound (a second here), with
// a line on the console, and ends before the key is asked with the advice for a held log, not the
// one about rights; the report is not written to the log, whose opening would wait once more.
TEST(RunFrame, LogWhoseDeletionIsPendingEndsTheRunAfterOneWaitAsAHeldLog) {
  const TestFolder folder;
  const std::string logPath = folder.writeFile("keyfreshen.log", "earlier runs\r\n");
  std::unique_ptr<RefusalFault> fault = pendDeletion(logPath);
  if (!fault) GTEST_SKIP() << "this test program cannot make a file's deletion wait for its holder";
  TextConsole console;

  EXPECT_EQ(runInProgramFolder((folder / "").string(), console, 300ms, 1000ms), 1);

  const std::string end = " Файл \"" + logPath +
                          "\" занят другой программой (например, антивирусом);\n"
                          " ожидание не более 1 с.\n"
                          "Не открыть на запись файл журнала  Файл=\"" + logPath + "\"\r\n"
                          "Причина: файл занят другой программой (32).\n"
                          "Ключ не изменялся.\n"
                          "Дождитесь, пока другая программа освободит файл, и запустите "
                          "программу снова.\n\n";
  const std::string shown = console.str();
  noteRunLines(windows1251ToUtf8(shown));
  ASSERT_GE(shown.size(), end.size());
  EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
  EXPECT_GT(fault->struck(), 2);
  fault.reset();
  EXPECT_EQ(readBytes(logPath), "earlier runs\r\n");
  for (const char* name : {"C2V", "V2C"}) {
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
    RunLog runLog(log, console, (folder / "runs" / "").string(), folder.pathOf("keyfreshen.lock"));
    HeldFileWord word(console);
    if (c.logTakesLines) word.letLogTakeLines(runLog);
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
// console at once, with no pause, and the log takes it with its next line (RunLog).
TEST(RunFrame, WordOfAWaitNeverWaitsForTheLog) {
  const TestFolder folder;
  OutputFile log(nullptr, folder.pathOf("keyfreshen.log"));
  ASSERT_TRUE(log.open("a"));  // as the run opens it; the write closes it again
  log.write("", 0);
  std::unique_ptr<ExclusiveHold> hold = holdLease(log.path());
  if (!hold) hold = holdExclusively(log.path());
  if (!hold) GTEST_SKIP() << "nothing can hold the log against this process here";
  TextConsole console;
  RunLog runLog(log, console, (folder / "runs" / "").string(), folder.pathOf("keyfreshen.lock"));
  HeldFileWord word(console);
  word.letLogTakeLines(runLog);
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
  // Once the holder lets go, the line goes in before the run's next one.
  runLog.flush();
  EXPECT_EQ(readBytes(log.path()),
            " Файл \"" + c2v + "\" занят другой программой (например, антивирусом);\r\n"
            " ожидание не более 30 с.\r\n");
}

// The run's waits for a file that another program holds end at once when the system is about to
// end the process (the window closes, logoff, shutdown), not on a Ctrl+C, after which the process
// goes on.
TEST(RunFrame, WaitsForHeldFilesEndWhenTheSystemEndsTheProcess) {
  const TestFolder folder;
  TextConsole console;
  const HeldFileWord word(console);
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
