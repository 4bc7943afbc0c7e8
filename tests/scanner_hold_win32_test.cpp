// End-to-end tests of another program that holds one of the run's files for a moment, as an
// on-access virus scanner, the search indexer or a sync client holds a file that has just been
// written: hold_file opens it as soon as it appears and keeps it open for a while (a second and a
// half where the run outlasts it). Windows refuses a rename over such a file, its deletion, or an
// opening that its sharing forbids; the run waits until the holder lets go. A wait that lasts
// longer than a moment shows one line. A hold past the bound ends the run as any file that
// refuses it does; a holder whose sharing allows what the run does keeps it from nothing. Only
// Windows keeps a file from others so; POSIX renames over an open file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/end_to_end.h"
#include "support/patterns.h"

namespace fs = std::filesystem;

namespace {

// The line of a wait for the file `path`, of at most `seconds`.
std::string waitLine(const std::string& path, int seconds) {
  return u8" Файл \"" + path + u8"\" занят другой программой (например, антивирусом);\n " +
         u8"ожидание не более " + std::to_string(seconds) + u8" с.\n";
}

// `lines` joined, with `line` before the one at `place` (after the last one at lines.size()).
std::string withLineAt(const std::vector<std::string>& lines, const std::string& line,
                       std::size_t place) {
  std::string text;
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    if (i == place) text += line;
    if (i < lines.size()) text += lines[i];
  }
  return text;
}

constexpr int batchSize = 6;

std::string batchName(int number) { return "0" + std::to_string(number) + ".v2c"; }

class ScannerHold : public EndToEnd {
 protected:
  struct HeldRun {
    ProcessResult program;
    ProcessResult holder;
    std::string heldName;  // the name of the file that was held, as hold_file tells it
    // How long the program ran, start and end under wine included.
    std::chrono::milliseconds programTime{0};
    // The holder had not let go yet when the program ended.
    bool heldThroughTheRun = false;
  };

  // Issues "01.v2c" to "06.v2c", one batch of sequential updates for the key.
  void issueBatch() {
    for (int number = 1; number <= batchSize; ++number) {
      issue(batchName(number), {"--counter", std::to_string(number)});
    }
  }

  // The key as it was before the batch, and a program folder without a log or "C2V".
  void startAgain() {
    simkey({"create", keyFile_.string(), "--id", keyId, "--force"});
    fs::remove_all(app_ / "C2V");
    fs::remove(app_ / "keyfreshen.log");
  }

  // Runs the program while hold_file, started first, holds a file as `holdArguments` say (see
  // hold_file_win32.cpp). The program starts once hold_file has said `ready`: "watching" (it looks
  // for the file to hold) or "holding" (it holds it).
  HeldRun runWhileHeld(const std::vector<std::string>& holdArguments, ProcessOptions options = {},
                       const std::string& ready = "watching") {
    ProcessOptions holder;
    holder.program = programPath("HOLD_FILE_PROGRAM", HOLD_FILE_PROGRAM);
    holder.arguments = holdArguments;
    holder.timeoutSeconds = 120;
    OutputWatch watch;
    holder.watch = &watch;
    HeldRun held;
    std::thread holding([&] { held.holder = runProcess(holder); });
    EXPECT_TRUE(watch.waitFor(ready, 60));
    const auto started = std::chrono::steady_clock::now();
    held.program = run(options);
    held.programTime = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    held.heldThroughTheRun = watch.waitFor("holding ", 0) && !watch.waitFor("held ", 0);
    holding.join();
    const std::vector<std::string> name = firstMatchGroups(held.holder.out, "held ([^\r\n]+)");
    if (!name.empty()) held.heldName = name[1];
    EXPECT_EQ(held.holder.exitCode, 0) << held.holder.out << held.holder.err;
    EXPECT_FALSE(held.heldName.empty()) << held.holder.out;
    return held;
  }
};

// A second and a half of holding costs the run only the wait, whichever file is held: the C2V
// file as soon as its first record is there (a rename over it waits), the temporary file of a
// record (its rename waits), the log (its opening for appending waits; the line about it goes to
// the console only, since the log cannot take it while it is held), an update file (its opening
// for reading waits). Every update is installed and reported, the last line names the C2V file,
// it holds the key's state, and no temporary file stays. The line of the wait shows once, where
// the run met the hold: right before the report of the update file held, and, for the files that
// the run writes again and again, at whichever report the holder's timing put it.
TEST_F(ScannerHold, FileHeldForAMomentCostsTheRunOnlyTheWait) {
  issueBatch();
  const std::string c2v = (app_ / "C2V").string();
  const std::string held = (app_ / "V2C" / batchName(3)).string();
  const struct {
    const char* what;
    std::vector<std::string> hold;  // hold_file's arguments
    bool inTheLog;                  // the line of the wait goes into the log too
    int place;                      // the report before which the line shows; -1: any
  } cases[] = {
      {"the C2V file", {c2v, ".C2V", "read", "1500"}, true, -1},
      {"a temporary file", {c2v, ".tmp", "read-write", "1500"}, true, -1},
      {"the log", {app_.string(), "keyfreshen.log", "read", "1500"}, false, -1},
      {"an update file", {c2v, ".tmp", "none", "1500", held}, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startAgain();

    const HeldRun run = runWhileHeld(c.hold);

    const ProcessResult& result = run.program;
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> lines;
    for (int number = 1; number <= batchSize; ++number) {
      lines.push_back(installed(batchName(number)));
    }
    lines.push_back(recordLine());
    const fs::path heldName = run.heldName;
    const std::string heldPath =
        heldName.is_absolute() ? heldName.string() : (fs::path(c.hold[0]) / heldName).string();
    const std::string wait = waitLine(heldPath, 30);
    int place = -1;
    for (std::size_t p = 0; p <= lines.size(); ++p) {
      if (result.out == consoleBytes(consoleStart(result) + withLineAt(lines, wait, p))) {
        place = static_cast<int>(p);
      }
    }
    EXPECT_NE(place, -1) << result.out;
    if (c.place != -1) {
      EXPECT_EQ(place, c.place);
    }
    EXPECT_TRUE(logIs(log(), {keyIdLine() + withLineAt(lines, c.inTheLog ? wait : "", place)}));
    const std::string state = keyState();
    EXPECT_NE(state.find("<update_counter>6<"), std::string::npos) << state;
    EXPECT_EQ(onlySnapshot(), state);
  }
}

// A hold past the bound (here a second, set for the test program) ends the run as a C2V name that
// refuses the record does: the line of the wait, which comes while the record waits, then the
// installation's report, the failure with its cause (a sharing violation), and the file that holds
// the key's state, "<name>_1.C2V";
// the record before it stays under the C2V name, and the updates after it are not tried.
TEST_F(ScannerHold, C2vFileHeldPastTheBoundEndsTheRunWithTheStateNamed) {
  issueBatch();
  ProcessOptions options;
  options.environment = {{"KEYFRESHEN_HELD_FILE_WAIT_SECONDS", "1"}};

  const HeldRun run = runWhileHeld({(app_ / "C2V").string(), ".C2V", "read", "5000"}, options);

  const ProcessResult& result = run.program;
  EXPECT_EQ(result.exitCode, 1);
  const std::string name = run.heldName;
  ASSERT_TRUE(matchesWhole(name, "123456789_[0-9]{6}-[0-9]{6}\\.C2V")) << name;
  const std::string c2v = (app_ / "C2V" / name).string();
  const std::string kept = c2v.substr(0, c2v.size() - 4) + "_1.C2V";
  const std::string failure = u8"Не открыть на запись файл C2V \"" + c2v +
                              u8"\"\nПричина: файл занят другой программой (32).\n"
                              u8"Состояние ключа сохранено под другим именем, в файле\n\"" +
                              kept + u8"\".\nОтправьте поставщику этот файл.\n";
  // The installations up to the one whose record the hold met, each reported.
  int installations = 0;
  std::string reports;
  std::string lines;
  for (int number = 1; number <= batchSize && installations == 0; ++number) {
    lines = reports + waitLine(c2v, 1) + installed(batchName(number)) + failure;
    if (result.out == consoleBytes(consoleStart(result) + lines + "\r\n\n")) {
      installations = number;
    }
    reports += installed(batchName(number));
  }
  ASSERT_NE(installations, 0) << result.out;
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + "\r\n"}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>" + std::to_string(installations) + "<"),
            std::string::npos)
      << state;
  EXPECT_EQ(readBytes(kept), state);
  EXPECT_NE(readBytes(c2v).find("<update_counter>" + std::to_string(installations - 1) + "<"),
            std::string::npos);
}

// The record's temporary file held past the bound (a second, set for the test program) right
// after the first installation: the second ".tmp" of the run, the first having become the first
// record. The rename waits for it once, one bound, with one line; no other name can be had for a
// file that another program holds, so the run tries none and ends naming that file, which holds
// the key's state, with the cause. The record before it stays under the C2V name, and the updates
// after it are not tried.
TEST_F(ScannerHold, TemporaryFileHeldPastTheBoundEndsTheRunNamingItAfterOneWait) {
  issueBatch();
  ProcessOptions options;
  options.environment = {{"KEYFRESHEN_HELD_FILE_WAIT_SECONDS", "1"}};
  const fs::path c2vFolder = app_ / "C2V";

  const HeldRun run =
      runWhileHeld({"--nth", "2", c2vFolder.string(), ".tmp", "read-write", "4000"}, options);

  const ProcessResult& result = run.program;
  EXPECT_EQ(result.exitCode, 1);
  const std::string name = run.heldName;
  ASSERT_TRUE(matchesWhole(name, "123456789_[0-9]{6}-[0-9]{6}\\.C2V\\.[0-9a-f]{16}\\.tmp")) << name;
  const std::string held = (c2vFolder / name).string();
  const std::string c2v = (c2vFolder / name.substr(0, name.find(".C2V") + 4)).string();
  const std::string lines =
      waitLine(held, 1) + installed(batchName(1)) + u8"Не открыть на запись файл C2V \"" + c2v +
      u8"\"\nПричина: файл занят другой программой (32).\n"
      u8"Состояние ключа сохранено под другим именем, в файле\n\"" +
      held + u8"\".\nОтправьте поставщику этот файл.\n";
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + "\r\n\n"));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + "\r\n"}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos) << state;
  EXPECT_EQ(readBytes(held), state);
  EXPECT_NE(readBytes(c2v).find("<update_counter>0<"), std::string::npos);
  // No other name of the C2V file was taken.
  std::vector<std::string> names = snapshotNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{fs::path(c2v).filename().string(), name}));
  // One bound, and a margin of two and a half seconds for wine to start the program and end it
  // (about a tenth of a second on an idle machine): loose, as it is no measure of speed, but a
  // wait of a bound for each other name of the C2V file would take four, where the run's own limit
  // of four bounds cut it short, and ten without it.
  EXPECT_LT(run.programTime.count(), 1000 + 2500) << "milliseconds";
}

// An update file that another program has open for writing, sharing reading (a program that
// writes it and lets others read it meanwhile), keeps nobody from reading it: it is installed
// without a wait or a line, while the holder keeps it open through the whole run.
TEST_F(ScannerHold, UpdateFileOpenForWritingSharingReadingIsInstalledWithoutAWait) {
  issue("u.v2c");

  const HeldRun run = runWhileHeld({"--write", (app_ / "V2C").string(), "u.v2c", "read", "5000"},
                                   {}, "holding");

  EXPECT_TRUE(run.heldThroughTheRun);
  const ProcessResult& result = run.program;
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + installed("u.v2c") + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + installed("u.v2c") + recordLine()}));
  EXPECT_EQ(onlySnapshot(), keyState());
}

// The log held past the bound (a second, set for the test program) by a program that keeps
// writers out: the run waits for it once, with a line on the console only, and ends before the
// key is asked, with the advice for a held log rather than the one about rights. The log keeps
// what earlier runs wrote, and nothing else is made.
TEST_F(ScannerHold, LogHeldPastTheBoundEndsTheRunWithTheAdviceForAHeldLog) {
  issue("u.v2c");
  const std::string stateBefore = keyState();
  const fs::path logPath = app_ / "keyfreshen.log";
  writeBytes(logPath, "earlier runs\r\n");
  ProcessOptions options;
  options.environment = {{"KEYFRESHEN_HELD_FILE_WAIT_SECONDS", "1"}};

  const HeldRun run =
      runWhileHeld({app_.string(), "keyfreshen.log", "read", "4000"}, options, "holding");

  EXPECT_TRUE(run.heldThroughTheRun);
  const ProcessResult& result = run.program;
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + waitLine(logPath.string(), 1) +
                         u8"Не открыть на запись файл журнала  Файл=\"" + logPath.string() +
                         u8"\"\r\nПричина: файл занят другой программой (32).\n"
                         u8"Ключ не изменялся.\n"
                         u8"Дождитесь, пока другая программа освободит файл, и запустите "
                         u8"программу снова.\n\n"));
  EXPECT_EQ(readBytes(logPath), "earlier runs\r\n");
  EXPECT_EQ(keyState(), stateBefore);
  EXPECT_FALSE(fs::exists(app_ / "C2V"));
}

// A read-only leftover of an earlier run is no file that anyone holds: its removal fails at once,
// without a wait or a line, and it stays.
TEST_F(ScannerHold, ReadOnlyLeftoverIsLeftAtOnce) {
  issue("u.v2c");
  const fs::path leftover = app_ / "C2V" / "123456789_250101-120000.C2V.0123456789abcdef.tmp";
  writeBytes(leftover, "<hasp_info>partial");
  fs::permissions(leftover,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);

  const ProcessResult result = run();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + installed("u.v2c") + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + installed("u.v2c") + recordLine()}));
  EXPECT_EQ(readBytes(leftover), "<hasp_info>partial");
  fs::permissions(leftover, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
