// End-to-end tests of the C2V file's place. A run makes sure of it before the first installation,
// by creating the C2V file's temporary file in "C2V": where it cannot, the run ends with the key
// untouched. A record that cannot take the C2V name goes under another name, or stays whole in its
// temporary file, and the report names it: the key never changes without a record.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/file_faults.h"
#include "support/patterns.h"

namespace fs = std::filesystem;

namespace {

class C2vPlace : public EndToEnd {
 protected:
  // The entries of "C2V" whose names end in ".tmp".
  std::vector<std::string> temporaryFiles() const {
    std::vector<std::string> names;
    for (const std::string& name : snapshotNames()) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") names.push_back(name);
    }
    return names;
  }

  // Calls `obstruct` for the C2V file's name of every second from now until a run is timed out,
  // so that whichever second the run names its C2V file in, that name is taken.
  template <typename Obstruct>
  void obstructEveryC2vName(Obstruct obstruct) {
    fs::create_directories(app_ / "C2V");
    const std::time_t now = std::time(nullptr);
    for (int second = 0; second <= 120; ++second) {
      const std::time_t then = now + second;
      char stamp[40];
      std::strftime(stamp, sizeof stamp, "_%y%m%d-%H%M%S", std::localtime(&then));
      obstruct(app_ / "C2V" / (keyId + std::string(stamp) + ".C2V"));
    }
  }
};

// A "C2V" that cannot take the C2V file: the run ends after naming it, before any update is
// installed, with the message of a C2V file that cannot be opened and a line that names the plain
// file in the folder's place. The key keeps its state.
TEST_F(C2vPlace, PlainFileNamedC2vEndsTheRunBeforeAnyInstallation) {
  writeBytes(app_ / "C2V", "not a folder");
  issue("update1.v2c");
  const std::string stateBefore = keyState();

  const ProcessResult result = run();

  EXPECT_EQ(result.exitCode, 1);
  const std::string failure = u8"Не открыть на запись файл C2V \"" + (app_ / "C2V" / keyId).string() + "_";
  const std::string stamp = "[0-9]{6}-[0-9]{6}\\.C2V\"";
  const std::string start = consoleBytes(consoleStart(result) + failure);
  ASSERT_EQ(result.out.substr(0, start.size()), start);
  const std::string advice = "\n" + c2vIsAFileAdvice((app_ / "C2V").string());
  EXPECT_TRUE(matchesWhole(result.out.substr(start.size()),
                           stamp + escapedForRegex(consoleBytes(advice + "\r\n\n"))))
      << result.out;
  EXPECT_TRUE(matchesWhole(log(), logHeaderPattern +
                                      escapedForRegex(logLines(keyIdLine() + failure)) + stamp +
                                      escapedForRegex(logLines(advice + "\r\n"))))
      << log();
  EXPECT_EQ(keyState(), stateBefore);
  EXPECT_EQ(readBytes(app_ / "C2V"), "not a folder");
}

// The run's C2V name is taken by something that refuses the rename. The first record, the key's
// state before any installation, shows it: the run ends before the key changes, saying so, what
// the system said and what to do. The key holds that state itself, so no file is kept for it, and
// the obstacles are left as they were. A folder refuses at once; a file that another program holds
// open is waited for up to the bound (here a second, set for the test program), with a line that
// says so.
TEST_F(C2vPlace, NameThatCannotBeReplacedEndsTheRunBeforeTheKeyChanges) {
  // Windows also refuses a rename over a read-only file; wine replaces one all the same, so the
  // file held open stands for the files that Windows keeps.
  enum class Obstacle {
    folder,        // a folder with a file in it
    fileHeldOpen,  // Windows: open without sharing deletion
  };
  // A rename over a folder: EISDIR on POSIX, "access denied" on Windows.
  const bool posix = fs::path::preferred_separator == '/';
  const struct {
    const char* what;
    Obstacle obstacle;
    std::string cause;   // what the system said
    const char* advice;  // what to do
  } cases[] = {
      {"a folder that is not empty", Obstacle::folder,
       posix ? u8"системная ошибка (EISDIR)" : u8"нет доступа (5)",
       posix ? u8"Проверьте диск и запустите программу снова.\n"
             : u8"Дайте права на запись в папку \"C2V\" и запустите программу снова.\n"},
      {"a file held open by another program", Obstacle::fileHeldOpen,
       u8"файл занят другой программой (32)",
       u8"Дождитесь, пока другая программа освободит файл, и запустите программу снова.\n"},
  };
  issue("update1.v2c", {"--counter", "1"});
  const std::string stateBefore = keyState();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(app_ / "C2V");
    fs::remove(app_ / "keyfreshen.log");
    std::vector<std::unique_ptr<ExclusiveHold>> holds;
    bool madeHere = true;
    obstructEveryC2vName([&](const fs::path& name) {
      if (c.obstacle == Obstacle::folder) {
        writeBytes(name / "inside", "x");
      } else {
        writeBytes(name, "an older state");
        holds.push_back(holdAgainstReplacement(name));
        madeHere = madeHere && holds.back() != nullptr;
      }
    });
    if (!madeHere) {
      // POSIX renames over an open file all the same.
      std::cout << "[ SKIPPED  ] " << c.what << ": no obstacle to a rename here\n";
      continue;
    }
    const std::vector<std::string> obstacles = snapshotNames();

    // The folder is tried without a bound of the test's own: a wait for it would show.
    ProcessOptions options;
    if (c.obstacle == Obstacle::fileHeldOpen) {
      options.environment = {{"KEYFRESHEN_HELD_FILE_WAIT_SECONDS", "1"}};
    }
    const ProcessResult result = run(options);

    EXPECT_EQ(result.exitCode, 1);
    const std::string c2v = (app_ / "C2V" / keyId).string() + "_";
    // The line of the wait, for a file held open, names the C2V file (matched below).
    std::string out = result.out;
    const std::string waitStart = consoleBytes(u8" Файл \"" + c2v);
    const std::size_t waitAt = consoleBytes(consoleStart(result)).size();
    std::string waitShown;
    if (c.obstacle == Obstacle::fileHeldOpen) {
      ASSERT_EQ(out.substr(waitAt, waitStart.size()), waitStart) << out;
      // Two lines: the held file, then how long the wait may last.
      waitShown = out.substr(waitAt, out.find('\n', out.find('\n', waitAt) + 1) + 1 - waitAt);
      out.erase(waitAt, waitShown.size());
    }
    const std::string start =
        consoleBytes(consoleStart(result) + u8"Не открыть на запись файл C2V \"" + c2v);
    ASSERT_EQ(out.substr(0, start.size()), start) << out;
    const std::vector<std::string> shown = wholeMatchGroups(
        out.substr(start.size()),
        "([0-9]{6}-[0-9]{6}\\.C2V)\"" +
            escapedForRegex(consoleBytes(u8"\nПричина: " + c.cause + u8".\nКлюч не изменялся.\n" +
                                         c.advice + "\r\n\n")));
    ASSERT_FALSE(shown.empty()) << result.out;
    const std::string wait =
        c.obstacle == Obstacle::fileHeldOpen
            ? u8" Файл \"" + c2v + shown[1] +
                  u8"\" занят другой программой (например, антивирусом);\n ожидание не более 1 с.\n"
            : "";
    EXPECT_EQ(waitShown, consoleBytes(wait));
    EXPECT_TRUE(logIs(log(), {keyIdLine() + wait + u8"Не открыть на запись файл C2V \"" + c2v +
                              shown[1] + u8"\"\nПричина: " + c.cause +
                              u8".\nКлюч не изменялся.\n" + c.advice + "\r\n"}));
    // The key is untouched, no file holds a state of it, and the obstacles are as they were.
    EXPECT_EQ(keyState(), stateBefore);
    EXPECT_EQ(snapshotNames(), obstacles);
    const fs::path obstacle = app_ / "C2V" / (keyId + ("_" + shown[1]));
    if (c.obstacle == Obstacle::folder) {
      EXPECT_EQ(readBytes(obstacle / "inside"), "x");
    } else {
      EXPECT_EQ(readBytes(obstacle), "an older state");
    }
    holds.clear();
  }
}

// The temporary files that earlier runs cut short left in "C2V" for this key (empty, partial or
// holding an older state) are no records to send once a run has stored a newer record of the key:
// it removes them, the leftovers of earlier versions (a process id in place of the random part)
// included. It removes nothing else: not the C2V files, not other ".tmp" files, not another key's
// (a run that could not place its record keeps it so and names it as the file to send), not one
// stamped later than its own record, not what a link of such a name points to, and no folder.
TEST_F(C2vPlace, RunRemovesTheTemporaryFilesThatEarlierRunsLeft) {
  issue("update1.v2c");
  const fs::path c2v = app_ / "C2V";
  const std::string earlier = keyId + std::string("_250101-120000.C2V");
  writeBytes(c2v / earlier, "an earlier record");
  const std::vector<std::string> leftovers = {
      earlier + ".0123456789abcdef.tmp",
      earlier + ".4711.tmp",                      // an earlier version's
      keyId + std::string("_250101-120001.C2V.fedcba9876543210.tmp"),  // a run that stored nothing
  };
  for (const std::string& name : leftovers) writeBytes(c2v / name, "<hasp_info>partial");
  const std::vector<std::string> others = {
      "notes.tmp", earlier + ".tmp", "x.V2C.0123.tmp", earlier + ".0123.tmp.bak",
      // Other keys' records, kept by runs that could not place them: the key ids differ from this
      // key's by a digit more, a digit less, and a part after an underscore.
      "1234567890_250101-120000.C2V.0123456789abcdef.tmp",
      "23456789_250101-120000.C2V.0123456789abcdef.tmp",
      "123456789_7_250101-120000.C2V.0123456789abcdef.tmp",
      // Stamped after this run's own record (a clock set back since).
      "123456789_991231-235959.C2V.0123456789abcdef.tmp"};
  for (const std::string& name : others) writeBytes(c2v / name, "not ours");
  fs::create_directory(c2v / (keyId + std::string("_250101-120002.C2V.abcd.tmp")));
  const std::string victim = (scratch_ / "victim").string();
  writeBytes(victim, "not yours");
  const bool linked =
      makeSymbolicLink(victim, c2v / (keyId + std::string("_250101-120003.C2V.abcdef.tmp")));

  const ProcessResult result = run();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + installed("update1.v2c") + recordLine()));
  std::vector<std::string> left = snapshotNames();
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = others;
  expected.push_back(earlier);
  expected.push_back(keyId + std::string("_250101-120002.C2V.abcd.tmp"));
  // This run's C2V file.
  std::string newest;
  for (const std::string& name : left) {
    if (name != earlier && matchesWhole(name, "123456789_[0-9]{6}-[0-9]{6}\\.C2V")) {
      newest = name;
    }
  }
  ASSERT_FALSE(newest.empty());
  expected.push_back(newest);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(readBytes(c2v / newest), keyState());
  EXPECT_EQ(readBytes(c2v / earlier), "an earlier record");
  for (const std::string& name : others) EXPECT_EQ(readBytes(c2v / name), "not ours") << name;
  // A link of such a name is removed itself; what it points to stays.
  if (linked) {
    EXPECT_EQ(readBytes(victim), "not yours");
  }
}

}  // namespace
