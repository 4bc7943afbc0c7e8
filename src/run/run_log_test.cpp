// The run's part of the log: a line that the log cannot take ends the run's lines there, with one
// word on the console, and a line that meets a log held for a moment goes in with the next.
#include "run/run_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "filesystem/held_files.h"
#include "filesystem/output_file.h"
#include "support/console_corpus.h"
#include "support/file_faults.h"
#include "support/test_clock.h"
#include "support/test_folder.h"
#include "support/text_console.h"

using namespace std::chrono_literals;

namespace {

// The word that follows the first line a log could not take, for the log `path` and the cause
// `cause` (what the system said), in Windows-1251 as the console stream takes it.
std::string logLacksLines(const std::string& path, const std::string& cause) {
  return "Не удалось дописать журнал \"" + path + "\".\nПричина: " + cause +
         ".\nСледующие сообщения этого запуска выводятся только на экран.\n";
}

// A log whose writes all fail: the first line that does not reach it is the last one tried there.
// The console says so once, with the cause; later lines, the failure report among them, are not
// tried, also once the log could take them again, so that the log holds no gap between lines
// that would look whole.
TEST(RunLog, FirstLineThatTheLogCannotTakeIsTheLastOneTriedThere) {
  const TestFolder folder;
  std::unique_ptr<FullFile> full = makeFullFile(folder.root(), "keyfreshen.log");
  if (!full) GTEST_SKIP() << "no file that refuses every write here";
  OutputFile file(nullptr, full->path());
  ASSERT_TRUE(file.open("a"));
  TextConsole console;
  RunLog log(file, console, (folder / "runs" / "").string(), folder.pathOf("keyfreshen.lock"));

  log.write(" Прошло обновление из файла \"u1.v2c\"\n");
  EXPECT_FALSE(log.takesLines());
  const std::string word = console.str();
  noteRunLines(windows1251ToUtf8(word));
  // A file-size limit on POSIX, a device without room under wine.
  const bool limit = word.find("(EFBIG)") != std::string::npos;
  EXPECT_EQ(word, logLacksLines(file.path(), limit ? "превышен допустимый размер файла (EFBIG)"
                                                    : "нет места на диске (112)"));

  // Once the limit is gone, the log could take lines; the run's take no part in it any more.
  const std::string path = full->path();
  full.reset();
  log.writeWithoutWaiting(" Файл \"x\" занят другой программой (например, антивирусом);\n");
  log.write(" Прошло обновление из файла \"u2.v2c\"\n");
  log.flush();
  EXPECT_EQ(console.str(), word);
  if (limit) {
    EXPECT_EQ(readBytes(path), "");
  }
}

// Another program holds the log while the run says that it waits for another file: the word,
// which never waits for the log, goes in right before the next line, in its place, with nothing
// lost.
TEST(RunLog, WordThatMeetsAHeldLogGoesInWithTheNextLine) {
  const TestFolder folder;
  const std::string path = folder.writeFile("keyfreshen.log", "earlier runs\r\n");
  OutputFile file(nullptr, path);
  ASSERT_TRUE(file.open("a"));  // as the run opens it; the write closes it again
  file.write("", 0);
  std::unique_ptr<ExclusiveHold> hold = holdLease(path);
  if (!hold) hold = holdExclusively(path);
  if (!hold) GTEST_SKIP() << "no way to hold a file against this process here";
  TestClock clock;
  HeldFileWaiting waiting;
  waiting.bound = 1000ms;
  waiting.clock = &clock;
  clock.onPause = [&](std::size_t pause) {
    if (pause == 2) hold.reset();
  };
  const ScopedHeldFileWaiting setting(waiting);
  TextConsole console;
  RunLog log(file, console, (folder / "runs" / "").string(), folder.pathOf("keyfreshen.lock"));

  log.writeWithoutWaiting(" Файл \"x\" занят другой программой (например, антивирусом);\n");
  EXPECT_TRUE(log.takesLines());
  EXPECT_TRUE(clock.pauses.empty());
  // The next line waits for the log, which its holder lets go after the second pause.
  log.write(" Прошло обновление из файла \"u1.v2c\"\n");
  EXPECT_EQ(clock.pauses.size(), 2u);
  EXPECT_TRUE(log.takesLines());
  EXPECT_EQ(console.str(), "");
  EXPECT_EQ(readBytes(path),
            "earlier runs\r\n Файл \"x\" занят другой программой (например, антивирусом);\r\n"
            " Прошло обновление из файла \"u1.v2c\"\r\n");
}

// A log held past the wait takes no more lines: the word names the holder, and no later line
// waits for the log again.
TEST(RunLog, LogHeldPastTheWaitTakesNoMoreLinesAndIsNotWaitedForAgain) {
  const TestFolder folder;
  const std::string path = folder.writeFile("keyfreshen.log", "");
  OutputFile file(nullptr, path);
  ASSERT_TRUE(file.open("a"));  // as the run opens it; the write closes it again
  file.write("", 0);
  std::unique_ptr<ExclusiveHold> hold = holdLease(path);
  const bool lease = hold != nullptr;
  if (!hold) hold = holdExclusively(path);
  if (!hold) GTEST_SKIP() << "no way to hold a file against this process here";
  TestClock clock;
  HeldFileWaiting waiting;
  waiting.bound = 1000ms;
  waiting.clock = &clock;
  const ScopedHeldFileWaiting setting(waiting);
  TextConsole console;
  RunLog log(file, console, (folder / "runs" / "").string(), folder.pathOf("keyfreshen.lock"));

  log.write(" Прошло обновление из файла \"u1.v2c\"\n");
  EXPECT_FALSE(log.takesLines());
  EXPECT_EQ(console.str(),
            logLacksLines(path, lease ? "файл занят другой программой (EAGAIN)"
                                      : "файл занят другой программой (32)"));
  noteRunLines(windows1251ToUtf8(console.str()));
  const std::size_t pauses = clock.pauses.size();
  EXPECT_GT(pauses, 0u);
  log.write(" Прошло обновление из файла \"u2.v2c\"\n");
  EXPECT_EQ(clock.pauses.size(), pauses);
  hold.reset();
  EXPECT_EQ(readBytes(path), "");
}

}  // namespace
