// End-to-end tests: the built keyfreshen runs in a temporary folder as a user would start it,
// and the tests compare the exact bytes of its console output, its log and the files it makes.
// The same tests run natively and, for the Windows build, under wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/file_faults.h"

namespace fs = std::filesystem;

namespace {

TEST_F(EndToEnd, RunWithNothingToInstallStoresTheKeyStateAsItIs) {
  // Extra command-line words change nothing.
  ProcessOptions options;
  options.arguments = {"--help", "extra"};
  const std::string stateBefore = keyState();

  const ProcessResult result = run(options);

  ASSERT_FALSE(shownBuildDate(result.out).empty()) << result.out;
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + noUpdatesLine() + recordLine()));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" + noUpdatesLine() +
                            recordLine()}));
  EXPECT_TRUE(fs::is_directory(app_ / "V2C"));
  EXPECT_EQ(onlySnapshot(), stateBefore);
  EXPECT_EQ(onlySnapshot(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hasp_info>\n"
            "  <haspscope>\n"
            "    <hasp id=\"123456789\">\n"
            "      <update_counter>0</update_counter>\n"
            "      <features />\n"
            "    </hasp>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
}

TEST_F(EndToEnd, MatchingUpdateIsInstalledReportedAndItsAcknowledgementStored) {
  issue("update1.v2c", {"--feature", "5"});

  const ProcessResult result = run();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + installed("update1.v2c") + recordLine()));
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" +
                            installed("update1.v2c") + recordLine()}));
  EXPECT_EQ(onlySnapshot(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hasp_info>\n"
            "  <haspscope>\n"
            "    <hasp id=\"123456789\">\n"
            "      <update_counter>1</update_counter>\n"
            "      <features>\n"
            "        <feature id=\"5\" />\n"
            "      </features>\n"
            "    </hasp>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
  EXPECT_EQ(onlySnapshot(), keyState());
  const std::vector<std::string> names = snapshotNames();
  EXPECT_EQ(names[0].rfind("123456789_", 0), 0u) << names[0];
}

// Entries of "V2C" that are not updates for this key are not installed: the run ends as it would
// with an empty folder, with one line that no update was for the key. Files for other keys, which
// a shared folder holds, pass without a word; files that hold no update of any key are named after
// that line, since an update for this key cut short in transfer (its first 200 bytes, the key id
// in them) is among them and is to be asked for again.
TEST_F(EndToEnd, EntriesThatAreNotUpdatesForThisKeyAreNotInstalledAndTheBrokenOnesNamed) {
  const fs::path otherKey = scratch_ / "other.xml";
  simkey({"create", otherKey.string(), "--id", "987654321"});
  const fs::path caseKey = scratch_ / "case.xml";
  simkey({"create", caseKey.string(), "--id", "ABC"});
  simkey({"create", keyFile_.string(), "--id", "abc", "--force"});
  issue("foreign.v2c", {}, otherKey);
  issue("other-case.v2c", {}, caseKey);
  issue("cut.v2c");
  const std::string whole = readBytes(app_ / "V2C" / "cut.v2c");
  ASSERT_GT(whole.size(), 200u);
  ASSERT_NE(whole.substr(0, 200).find("id=\"abc\""), std::string::npos);
  writeBytes(app_ / "V2C" / "cut.v2c", whole.substr(0, 200));
  writeBytes(app_ / "V2C" / "broken.v2c", "<hasp_info><haspscope><vendor><hasp id=\"abc\">");
  writeBytes(app_ / "V2C" / "empty.v2c", "");
  writeBytes(app_ / "V2C" / "binary.bin", std::string("\x00\x01\xff\xfe<\x00", 6));
  writeBytes(app_ / "V2C" / "no-vendor.xml",
             "<hasp_info><haspscope><hasp id=\"abc\"/></haspscope></hasp_info>");
  // Subdirectories are not entered, even when they hold an update for this key.
  fs::create_directories(app_ / "V2C" / "sub");
  issue("sub/inside.v2c");
  const std::string stateBefore = keyState();

  const ProcessResult result = run();

  const std::string named = u8" Файлы, в которых не найдено обновление ключа (5):\n"
                            u8"   binary.bin\n   broken.v2c\n   cut.v2c\n   empty.v2c\n"
                            u8"   no-vendor.xml\n";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + noUpdatesLine("abc") + named + recordLine()));
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=abc\n" + noUpdatesLine("abc") +
                            named + recordLine()}));
  EXPECT_EQ(onlySnapshot(), stateBefore);
  EXPECT_EQ(keyState(), stateBefore);
}

// One update file each; what the key says to it, what the C2V file then holds, and the exit code
// that tells a script or a management tool whether every update for the key is installed: 0 for
// one installed, now or before (the key holds it already), 2 for one that is not.
TEST_F(EndToEnd, EachUpdateGetsItsReportLine) {
  const struct {
    const char* what;
    std::vector<std::string> issueOptions;
    std::string tamperFrom, tamperTo;  // a change made to the issued file
    std::string line;                  // UTF-8
    int counterAfter;
    int exitCode;
  } cases[] = {
      {"next counter", {"--feature", "7"}, "", "", installed("u.v2c"), 1, 0},
      {"UTF-16 file", {"--utf16"}, "", "", installed("u.v2c"), 1, 0},
      {"counter gap", {"--counter", "2"}, "", "",
       refused("u.v2c", "Another update must be installed first"), 0, 2},
      {"already installed", {"--counter", "0"}, "", "",
       refused("u.v2c", "Update was already installed"), 0, 0},
      {"tampered", {"--feature", "7"}, "feature id=\"7\"", "feature id=\"8\"",
       refused("u.v2c", "Update data consistency check failed"), 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startAfresh();
    issue("u.v2c", c.issueOptions);
    if (!c.tamperFrom.empty()) {
      std::string bytes = readBytes(app_ / "V2C" / "u.v2c");
      const std::size_t at = bytes.find(c.tamperFrom);
      ASSERT_NE(at, std::string::npos);
      writeBytes(app_ / "V2C" / "u.v2c", bytes.replace(at, c.tamperFrom.size(), c.tamperTo));
    }
    const std::string stateBefore = keyState();

    const ProcessResult result = run();

    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + c.line + recordLine()));
    EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" + c.line +
                              recordLine()}));
    const std::string stateAfter = keyState();
    EXPECT_NE(stateAfter.find("<update_counter>" + std::to_string(c.counterAfter) + "<"),
              std::string::npos);
    EXPECT_EQ(onlySnapshot(), stateAfter);
    if (c.counterAfter == 0) {
      EXPECT_EQ(stateAfter, stateBefore);
    }
  }
}

// The exit code that a script or a management tool reads, by what a run found in "V2C": 0 for a
// run that reached its end with every update for the key installed, now or before (files passed
// over as another key's or as no update count for nothing), 2 for one that reached its end with an
// update for the key not installed, 1 for a run that a failure stopped. Both 0 and 2 leave the
// key's state recorded. (A stop request, a key that goes away and another key answering give theirs
// in the faults' tests; an update that cannot be read gives 2 there.)
TEST_F(EndToEnd, ExitCodeSaysWhetherEveryUpdateForTheKeyIsInstalled) {
  const fs::path otherKey = scratch_ / "other.xml";
  simkey({"create", otherKey.string(), "--id", "987654321"});
  struct File {
    std::string name;
    std::vector<std::string> issueOptions;
    bool forOtherKey;
    std::string bytes;  // written as they are instead of an issued update, where not empty
  };
  const File installs{"a.v2c", {"--counter", "1"}, false, ""};
  const File installsSecond{"b.v2c", {"--counter", "2"}, false, ""};
  const File heldAlready{"0.v2c", {"--counter", "0"}, false, ""};
  const File gap{"c.v2c", {"--counter", "3"}, false, ""};
  const File gapFirst{"0.v2c", {"--counter", "2"}, false, ""};
  const File otherKeys{"other.v2c", {"--counter", "1"}, true, ""};
  const File notXml{"notes.v2c", {}, false, "not an update"};
  const struct {
    const char* what;
    std::vector<File> files;
    bool keyAttached;
    bool v2cAPlainFile;
    int exitCode;
  } cases[] = {
      {"nothing in V2C", {}, true, false, 0},
      {"one installed", {installs}, true, false, 0},
      {"two installed", {installs, installsSecond}, true, false, 0},
      {"the only one installed already", {heldAlready}, true, false, 0},
      {"one installed already, the next installed", {heldAlready, installs}, true, false, 0},
      {"another key's alone", {otherKeys}, true, false, 0},
      {"another key's and no update beside one installed", {installs, otherKeys, notXml}, true,
       false, 0},
      {"the only one refused", {gap}, true, false, 2},
      {"one installed, the next refused", {installs, gap}, true, false, 2},
      {"one refused, the next installed", {gapFirst, installs}, true, false, 2},
      {"one refused beside another key's and no update", {gap, otherKeys, notXml}, true, false,
       2},
      {"no key attached", {installs}, false, false, 1},
      {"V2C a plain file", {}, true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startAfresh();
    if (c.v2cAPlainFile) {
      writeBytes(app_ / "V2C", "not a folder");
    } else {
      fs::create_directories(app_ / "V2C");
    }
    for (const File& file : c.files) {
      if (!file.bytes.empty()) {
        writeBytes(app_ / "V2C" / file.name, file.bytes);
      } else {
        issue(file.name, file.issueOptions, file.forOtherKey ? otherKey : fs::path());
      }
    }
    ProcessOptions options;
    if (!c.keyAttached) options.environment.emplace_back("SIMKEY_FILE", "");

    const ProcessResult result = run(options);

    EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
    EXPECT_EQ(snapshotNames().size(), c.exitCode == 1 ? 0u : 1u);
  }
}

TEST_F(EndToEnd, SecondRunOverTheSameFilesReportsThemAsInstalled) {
  issue("update1.v2c");
  ASSERT_EQ(run().exitCode, 0);
  const std::string stateAfterFirst = keyState();
  const std::string firstRecord = recordLine();

  const ProcessResult second = run();

  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out, consoleBytes(consoleStart(second) +
                                     refused("update1.v2c", "Update was already installed") +
                                     recordLine()));
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" +
                                installed("update1.v2c") + firstRecord,
                            u8" Ищется обновление для ключа с id=123456789\n" +
                                refused("update1.v2c", "Update was already installed") +
                                recordLine()}));
  EXPECT_EQ(keyState(), stateAfterFirst);
  // Two runs within one second write the same name; otherwise there are two files.
  const std::vector<std::string> names = snapshotNames();
  ASSERT_GE(names.size(), 1u);
  for (const std::string& name : names) EXPECT_EQ(readBytes(app_ / "C2V" / name), stateAfterFirst);
}

TEST_F(EndToEnd, TwoUpdatesInOneRunAreTriedInListOrder) {
  issue("first.v2c", {"--feature", "1"});
  issue("second.v2c", {"--counter", "2", "--feature", "2"});

  const ProcessResult result = run();

  EXPECT_EQ(result.exitCode, 0);
  // The files are tried in the order of their names, on both platforms: "first.v2c" before
  // "second.v2c", which installs only after it. In the other order the second would be refused.
  const std::string lines = installed("first.v2c") + installed("second.v2c");
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + recordLine()));
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" + lines +
                            recordLine()}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>2<"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
}

// What a run pushes to the disk (fsync and fdatasync, counted by strace): two flushes for each
// record, the floor for one that a power cut leaves whole, and nothing more. A record is the text
// flushed in its temporary file, then the rename and the flush of the folder "C2V"; the room
// taken before an installation holds no text and takes no flush. Three installations make four
// records: the state before the first, and one after each. The simulated key's own flushes (its
// key file and its folder, outside the program's) are left out.
TEST_F(EndToEnd, RunFlushesTwiceForEachRecordAndNoMore) {
  if (straceProgram().empty()) GTEST_SKIP() << "no strace here to count the flushes";
  issue("u1.v2c", {"--counter", "1"});
  issue("u2.v2c", {"--counter", "2"});
  issue("u3.v2c", {"--counter", "3"});
  const fs::path trace = scratch_ / "flushes.trace";
  ProcessOptions options;
  options.program = straceProgram();
  options.environment = tracedEnvironment();
  options.arguments = {"-f", "-qq", "-y", "-e", "trace=fsync,fdatasync", "-o", trace.string(),
                       program_.string()};

  const ProcessResult result = run(options);

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + installed("u1.v2c") +
                                     installed("u2.v2c") + installed("u3.v2c") + recordLine()));
  EXPECT_EQ(onlySnapshot(), keyState());
  // One letter per flush of the program's own, in their order: "t" a temporary file of "C2V",
  // "f" the folder "C2V", "o" any other file of the program's folder.
  const std::string folder = fs::canonical(app_).string();
  const std::string c2v = folder + "/C2V";
  std::string flushes;
  std::istringstream lines(readBytes(trace));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find('<');
    const std::size_t end = line.find('>', start);
    if (start == std::string::npos || end == std::string::npos) continue;
    const std::string path = line.substr(start + 1, end - start - 1);
    if (path.rfind(folder + "/", 0) != 0) continue;
    if (path == c2v) {
      flushes += 'f';
    } else if (path.rfind(c2v + "/", 0) == 0 && path.size() > 4 &&
               path.substr(path.size() - 4) == ".tmp") {
      flushes += 't';
    } else {
      flushes += 'o';
    }
  }
  EXPECT_EQ(flushes.size(), 8u) << flushes;
  EXPECT_EQ(flushes, "tftftftf");
}

// An installation that returns no acknowledgement would leave nothing to store; the key is asked
// for its state again, so the C2V file is never empty.
TEST_F(EndToEnd, UpdateWithoutAcknowledgementStillGivesAFullC2vFile) {
  issue("quiet.v2c", {"--no-ack", "--feature", "3"});

  const ProcessResult result = run();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + installed("quiet.v2c") + recordLine()));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
}

// Failures that end the run before any update: the report on the console and in the log, exit
// code 1, and no C2V file.
TEST_F(EndToEnd, KeyThatCannotBeReadEndsTheRun) {
  const struct {
    const char* what;
    std::string keyFileBytes;  // replaces the key file; empty: no key attached
    std::string message;       // UTF-8, ends in its own line feed
  } cases[] = {
      {"no key attached", "",
       u8"Ошибка чтения данных с ключа -HASP Key not found\n" + std::string(keyUntouchedCheckTheKey)},
      {"key file of garbage", "\x01\x02garbage",
       u8"Ошибка чтения данных с ключа -Secure storage contains garbage\n" +
           std::string(keyUntouchedCheckTheKey)},
      {"key of another vendor",
       "<?xml version=\"1.0\"?><simulated_key id=\"1\" vendor_code=\"another vendor\" "
       "update_counter=\"0\"/>",
       u8"Ошибка чтения данных с ключа -HASP Key not found\n" + std::string(keyUntouchedCheckTheKey)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(app_ / "keyfreshen.log");
    ProcessOptions options;
    if (c.keyFileBytes.empty()) {
      options.environment.emplace_back("SIMKEY_FILE", "");
    } else {
      writeBytes(keyFile_, c.keyFileBytes);
    }

    const ProcessResult result = run(options);

    EXPECT_EQ(result.exitCode, 1);
    // The report ends in CR LF, and the console adds its own end of line.
    EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + c.message + "\r\n\n"));
    EXPECT_TRUE(logIs(log(), {c.message + "\r\n"}));
    EXPECT_TRUE(snapshotNames().empty());
  }
}

// A key id names the C2V file; one that could place it outside "C2V" ends the run before any
// installation.
TEST_F(EndToEnd, KeyIdThatCouldLeaveTheC2vFolderEndsTheRun) {
  for (const std::string id : {"../x", "..\\x", "c:x"}) {
    SCOPED_TRACE(id);
    fs::remove_all(app_ / "V2C");
    fs::remove(app_ / "keyfreshen.log");
    simkey({"create", keyFile_.string(), "--id", id, "--force"});
    issue("u.v2c");
    const std::string stateBefore = keyState();

    const ProcessResult result = run();

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + keyIdUnusable + "\r\n\n"));
    EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=" + id + "\n" +
                              keyIdUnusable + "\r\n"}));
    EXPECT_EQ(keyState(), stateBefore);
    EXPECT_TRUE(snapshotNames().empty());
    // The program names its C2V file "C2V", a separator, the id and "_<time>.C2V". An escaping
    // file (or its temporary file) would begin with "x_" in the folder that the id leads to from
    // "C2V": the program's own folder for "../x" (and for "..\\x" on Windows). For the others
    // that folder is "C2V" itself, which the check above finds empty.
    const std::string c2vFolder =
        (app_ / "C2V").string() + std::string(1, fs::path::preferred_separator);
    const fs::path landing = fs::path(c2vFolder + id + "_").lexically_normal().parent_path();
    for (const auto& entry : fs::directory_iterator(landing)) {
      EXPECT_NE(entry.path().filename().string().rfind("x_", 0), 0u) << entry.path().string();
    }
  }
}

// A "V2C" that is no folder, or one that cannot be listed, would look like a folder without
// updates, and the run would end as a success with nothing installed. It ends the run before the
// key is asked, naming the entry and what to do: a file of that name may be an update saved
// under it, so it is to be renamed, not deleted, and the folder made.
TEST_F(EndToEnd, V2cThatIsNoFolderEndsTheRunBeforeTheKeyIsAsked) {
  writeBytes(app_ / "V2C", "not a folder");
  const std::string stateBefore = keyState();

  const ProcessResult result = run();

  const std::string report = u8"Вместо папки \"V2C\" найден файл \"" + (app_ / "V2C").string() +
                             u8"\".\nКлюч не изменялся.\nПереименуйте этот файл (в нём может быть "
                             u8"обновление), создайте папку \"V2C\",\nположите в неё файлы "
                             u8"обновления и запустите программу снова.\n";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + report + "\r\n\n"));
  EXPECT_TRUE(logIs(log(), {report + "\r\n"}));
  EXPECT_TRUE(snapshotNames().empty());
  EXPECT_EQ(keyState(), stateBefore);
  EXPECT_EQ(readBytes(app_ / "V2C"), "not a folder");
}

// A working folder that cannot be made: an ordinary user (root makes every folder) in a program
// folder where it may write the log but not make a folder. The run ends before the key is asked,
// naming the folder and what to do; "C2V" is made first, and "V2C" is not tried after it fails.
TEST_F(EndToEnd, WorkingFolderThatCannotBeMadeEndsTheRunBeforeTheKeyIsAsked) {
  if (!ordinaryUserSupported()) GTEST_SKIP() << "no ordinary user to run the program as here";
  issue("u.v2c");
  const std::string stateBefore = keyState();
  fs::remove_all(app_ / "V2C");
  fs::permissions(scratch_.root(), fs::perms::all);
  fs::permissions(keyFile_, fs::perms::all);
  for (const char* name : {"keyfreshen.log", "keyfreshen.lock"}) {
    writeBytes(app_ / name, "");
    fs::permissions(app_ / name, fs::perms::all);
  }
  for (const char* made : {"", "C2V"}) {
    SCOPED_TRACE(*made ? "C2V there" : "neither there");
    if (*made) {
      fs::create_directory(app_ / made);
      fs::permissions(app_ / made, fs::perms::all);
    }
    const std::string missing = *made ? "V2C" : "C2V";
    // Readable and passable, but no entry can be made in it.
    fs::permissions(app_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    writeBytes(app_ / "keyfreshen.log", "");
    ProcessOptions options;
    options.asOrdinaryUser = true;

    const ProcessResult result = run(options);
    fs::permissions(app_, fs::perms::owner_all);

    const std::string report = u8"Попытка создания поддиректории \"" + missing +
                               u8"\" завершилась неудачей.\nКлюч не изменялся.\n"
                               u8"Дайте права на запись в папку программы и запустите программу "
                               u8"снова.\n";
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + report + "\r\n\n"));
    EXPECT_TRUE(logIs(log(), {report + "\r\n"}));
    EXPECT_FALSE(fs::exists(app_ / "V2C"));
    EXPECT_EQ(keyState(), stateBefore);
  }
}

// A log or a lock file that this user may not use (an ordinary user; another user's files,
// which only their owner may read and write): the run ends before the key is asked, names the
// system's refusal, and asks for the rights that the file needs.
TEST_F(EndToEnd, LogOrLockFileThatTheUserMayNotUseEndsTheRunAskingForRights) {
  if (!ordinaryUserSupported()) GTEST_SKIP() << "no ordinary user to run the program as here";
  issue("u.v2c");
  const std::string stateBefore = keyState();
  for (const fs::path& folder : {scratch_.root(), app_}) fs::permissions(folder, fs::perms::all);
  fs::permissions(keyFile_, fs::perms::all);
  const fs::path logPath = app_ / "keyfreshen.log";
  const fs::path lockPath = app_ / "keyfreshen.lock";
  const struct {
    const char* what;
    fs::path ownersOnly;  // the file that only its owner may read and write
    fs::path usable;      // the other, which the user may use
    std::string report;
  } cases[] = {
      {"the log", logPath, lockPath,
       u8"Не открыть на запись файл журнала  Файл=\"" + logPath.string() +
           u8"\"\r\nПричина: нет доступа (EACCES).\n" + logRightsAdvice + "\n"},
      {"the lock file", lockPath, logPath,
       u8"Не удалось заблокировать файл \"" + lockPath.string() +
           u8"\".\nПричина: нет доступа (EACCES).\nКлюч не изменялся.\n"
           u8"Дайте права на чтение этого файла и на запись в папку программы\n"
           u8"и запустите программу снова.\n\r\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(c.ownersOnly, "");
    fs::permissions(c.ownersOnly, fs::perms::owner_read | fs::perms::owner_write);
    writeBytes(c.usable, "");
    fs::permissions(c.usable, fs::perms::all);
    ProcessOptions options;
    options.asOrdinaryUser = true;

    const ProcessResult result = run(options);

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + c.report));
    EXPECT_TRUE(fs::is_empty(logPath));
    EXPECT_FALSE(fs::exists(app_ / "C2V"));
    EXPECT_EQ(keyState(), stateBefore);
  }
}

// The same for a folder that the user cannot list: an ordinary user (root lists every folder).
TEST_F(EndToEnd, V2cThatCannotBeListedEndsTheRunBeforeTheKeyIsAsked) {
  if (!ordinaryUserSupported()) GTEST_SKIP() << "no ordinary user to run the program as here";
  issue("u.v2c");
  const std::string stateBefore = keyState();
  // The ordinary user may use everything else: the program's folder, the key and its folder.
  for (const fs::path& folder : {scratch_.root(), app_}) fs::permissions(folder, fs::perms::all);
  fs::permissions(keyFile_, fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read | fs::perms::group_write |
                                fs::perms::others_read | fs::perms::others_write);
  fs::permissions(app_ / "V2C", fs::perms::none);
  ProcessOptions options;
  options.asOrdinaryUser = true;

  const ProcessResult result = run(options);
  fs::permissions(app_ / "V2C", fs::perms::owner_all);

  const std::string report = u8"Не удалось прочитать папку \"" + (app_ / "V2C").string() +
                             u8"\".\nПричина: нет доступа (EACCES).\nКлюч не изменялся.\n"
                             u8"Дайте права на чтение этой папки и запустите программу снова.\n";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + report + "\r\n\n"));
  EXPECT_TRUE(logIs(log(), {report + "\r\n"}));
  EXPECT_TRUE(snapshotNames().empty());
  EXPECT_EQ(keyState(), stateBefore);
}

TEST_F(EndToEnd, StartedFromAnotherDirectoryEverythingLandsBesideTheProgram) {
  issue("update1.v2c");
  const fs::path elsewhere = scratch_ / "elsewhere";
  fs::create_directories(elsewhere);
  ProcessOptions options;
  options.argv0 = (fs::path("..") / "app" / executableName("keyfreshen")).string();
  options.workingDirectory = elsewhere.string();

  const ProcessResult result = run(options);

  EXPECT_EQ(result.exitCode, 0);
  // The log's name is shown as a full path; the subdirectories are found relative to it.
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + installed("update1.v2c") + recordLine()));
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" +
                            installed("update1.v2c") + recordLine()}));
  EXPECT_EQ(onlySnapshot(), keyState());
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(EndToEnd, LogThatCannotBeOpenedIsReportedWithItsFullPath) {
  fs::create_directory(app_ / "keyfreshen.log");
  issue("update1.v2c");
  const std::string stateBefore = keyState();
  fs::remove_all(app_ / "V2C");

  const ProcessResult result = run();

  const fs::path logPath = app_ / "keyfreshen.log";
  // A folder refuses an opening for appending as a folder on POSIX; Windows says "access denied",
  // and the program names the folder that stands there.
  const bool posix = fs::path::preferred_separator == '/';
  const std::string cause = posix ? u8"Причина: это не обычный файл (EISDIR).\n"
                                  : u8"Причина: это не обычный файл (FILE_ATTRIBUTE_DIRECTORY).\n";
  // Two blanks between message and file part; the cause and what to do follow the report's CR LF.
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) +
                                     u8"Не открыть на запись файл журнала  Файл=\"" +
                                     logPath.string() + u8"\"\r\n" + cause +
                                     removeWhatStandsThere + "\n"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_FALSE(fs::exists(app_ / "C2V"));
  EXPECT_FALSE(fs::exists(app_ / "V2C"));
  EXPECT_TRUE(fs::is_empty(logPath));
  EXPECT_EQ(keyState(), stateBefore);
}

// Output piped into a program that has ended (`keyfreshen | head -n 7`): every console write
// fails, and none of them may end the run between the key's change and its C2V file.
TEST_F(EndToEnd, OutputWhoseReaderHasGoneStillGetsTheKeysStateStored) {
  issue("update1.v2c", {"--feature", "5"});
  ProcessOptions options;
  options.outputReaderGone = true;

  const ProcessResult result = run(options);

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" +
                            installed("update1.v2c") + recordLine()}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<feature id=\"5\" />"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
}

}  // namespace
