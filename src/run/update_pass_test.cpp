// The update pass against a scripted fake of the key API (tests/support/scripted_key_api.h), so the
// pass meets answers that the simulated key never gives (an acknowledgement-less install followed
// by a key that stops answering, unknown statuses, broken update information). The whole program
// runs end to end against the simulated key elsewhere.
#include "run/update_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "filesystem/file_lists.h"
#include "filesystem/held_files.h"
#include "filesystem/output_file.h"
#include "keyaccess/key_api.h"
#include "run/error_file.h"
#include "run/interruption.h"
#include "run/run_log.h"
#include "support/allocation_limit.h"
#include "support/confirmation_faults.h"
#include "support/console_corpus.h"
#include "support/file_faults.h"
#include "support/flush_count.h"
#include "support/listing_faults.h"
#include "support/patterns.h"
#include "support/refusal_faults.h"
#include "support/scripted_key_api.h"
#include "support/test_clock.h"
#include "support/test_folder.h"
#include "support/text_console.h"

namespace fs = std::filesystem;

namespace {

// The name between the first two double quotes of a report: the file that it names.
std::string firstQuoted(const std::string& report) {
  const std::size_t start = report.find('"') + 1;
  return report.substr(start, report.find('"', start) - start);
}

const char keyInfo[] = "<hasp_info><haspscope><hasp id=\"42\"/></haspscope><state n=\"0\"/></hasp_info>";

// Further states of key 42 as the key gives them, each told apart by an element of its own:
// acknowledgements of installations, and the state that the key gives when it is asked again.
const char ack[] = "<hasp_info><haspscope><hasp id=\"42\"/></haspscope><ack/></hasp_info>";
const char ack1[] = "<hasp_info><haspscope><hasp id=\"42\"/></haspscope><ack1/></hasp_info>";
const char ack2[] = "<hasp_info><haspscope><hasp id=\"42\"/></haspscope><ack2/></hasp_info>";
const char ack3[] = "<hasp_info><haspscope><hasp id=\"42\"/></haspscope><ack3/></hasp_info>";
const char askedAgain[] =
    "<hasp_info><haspscope><hasp id=\"42\"/></haspscope><asked again=\"1\"/></hasp_info>";
const char stateAfter[] =
    "<hasp_info><haspscope><hasp id=\"42\"/></haspscope><after/></hasp_info>";
const char ignored[] = "<hasp_info><haspscope><hasp id=\"42\"/></haspscope><ignored/></hasp_info>";

// The lines that say what to do after a failure.
const char adviceTellTheVendor[] =
    "   Сообщите об этой ошибке поставщику и приложите файл журнала.\n";
const char adviceAlreadyInstalled[] =
    "   Это обновление уже установлено; файл можно убрать из папки \"V2C\".\n";
const char outOfMemory[] =
    "Недостаточно памяти\nЗакройте другие программы и запустите программу снова.\n";
const char keyUntouchedTellTheVendor[] =
    "Ключ не изменялся.\nСообщите об ошибке поставщику ключа и приложите файл журнала.\n";
const char keyUntouchedCheckTheKey[] =
    "Ключ не изменялся.\nПроверьте, что ключ подключён, и запустите программу снова.\n";
const char keyCheckAndRerun[] =
    "Проверьте, что ключ подключён, и запустите программу снова:\n"
    "она запишет текущее состояние ключа.\n";

// `message` without its line that names what the system said ("Причина: ..."), which differs
// from platform to platform; it must have one.
std::string withoutCause(const std::string& message) {
  const std::size_t start = message.find("\nПричина: ");
  if (start == std::string::npos) {
    ADD_FAILURE() << "no cause in: " << message;
    return message;
  }
  return message.substr(0, start + 1) + message.substr(message.find('\n', start + 1) + 1);
}

class UpdatePass : public testing::Test {
 protected:
  void SetUp() override {
    key = ScriptedKeyApi();
    fs::create_directories(c2v_);
    fs::create_directories(v2c_);
    ASSERT_TRUE(log_.open("a"));
  }

  void addUpdate(const std::string& name, const std::string& bytes) {
    writeBytes(v2c_ / name, bytes);
  }

  // Runs the pass; the failure text when it throws, else empty. The key answers twice at the
  // start: for its id, before the run takes the key's lock, and for the state that the run records
  // first, under the lock. A test scripts the answers from the second on, and the first is the same
  // as the second where that is one (the first failure of a key ends the run). The requests that
  // the test counts are those under the key's lock.
  std::string run() {
    std::string failure;
    end_.reset();
    lockedKey_.reset();
    if (!key.infoAnswers.empty() && key.infoAnswers.front().status == 0) {
      key.infoAnswers.push_front(key.infoAnswers.front());
    }
    try {
      end_ = runUpdatePass(runLog_, c2v_.string(), v2c_.string(), console_,
                           [this](const std::string& keyId) {
                             lockedKey_ = keyId;
                             EXPECT_EQ(key.infoRequests, 1) << "the key asked before its lock";
                             key.infoRequests = 0;
                             if (onLock_) onLock_();
                           });
    } catch (const ErrorFile& error) {
      EXPECT_EQ(error.fileName(), "");
      failure = error.message();
    }
    // What the pass printed, the failure that the run frame would report and the log, for the
    // check of the guide's quotes; not while a test makes allocations fail.
    if (!AllocationCountdown::armed() && !AllocationLimit::active()) {
      noteRunLines(windows1251ToUtf8(console_.str() + failure + logText()));
    }
    return failure;
  }

  std::vector<fs::path> snapshots() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(c2v_)) files.push_back(entry.path());
    return files;
  }

  std::string onlySnapshot() const {
    const std::vector<fs::path> files = snapshots();
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? "" : readBytes(files.front());
  }

  std::string logText() const { return readBytes(folder_.pathOf("test.log")); }

  // The line with which a run that stored the key's state names its only C2V file.
  std::string recordLine() const {
    const std::vector<fs::path> files = snapshots();
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return "";
    return " Состояние ключа записано в файл \"" + files.front().string() + "\"\n";
  }

  // The same as the log holds it.
  std::string recordLogLine() const {
    const std::string line = recordLine();
    return line.substr(0, line.size() - 1) + "\r\n";
  }

  TestFolder folder_;
  fs::path c2v_ = folder_.pathOf("C2V");
  fs::path v2c_ = folder_.pathOf("V2C");
  OutputFile log_{nullptr, folder_.pathOf("test.log")};
  TextConsole console_;  // what the pass writes to the console: Windows-1251, as the log
  RunLog runLog_{log_, console_, (folder_ / "runs" / "").string(), folder_.pathOf("test.lock")};
  // How the last run's pass ended, where it reached its end.
  std::optional<PassEnd> end_;
  // The key whose lock the last run took; none where it took none.
  std::optional<std::string> lockedKey_;
  // What happens when the run takes the key's lock, if anything: another run of the key, say.
  std::function<void()> onLock_;
};

const char update42[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!-- issued for key 42 -->\r\n"
    "<hasp_info><haspscope><vendor id='1'><hasp id='42'/></vendor></haspscope>"
    "<v2c counter='1'/></hasp_info>";

TEST_F(UpdatePass, KeyReceivesTheReserialisedDocumentNotTheFileBytes) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack}};
  addUpdate("u.v2c", update42);

  EXPECT_EQ(run(), "");

  ASSERT_EQ(key.installed.size(), 1u);
  EXPECT_EQ(key.installed[0],
            "<?xml version=\"1.0\"?>\n"
            "<hasp_info>\n"
            "\t<haspscope>\n"
            "\t\t<vendor id=\"1\">\n"
            "\t\t\t<hasp id=\"42\" />\n"
            "\t\t</vendor>\n"
            "\t</haspscope>\n"
            "\t<v2c counter=\"1\" />\n"
            "</hasp_info>\n");
  EXPECT_EQ(onlySnapshot(), ack);
}

TEST_F(UpdatePass, InstallWithoutAcknowledgementStoresTheKeyStateAskedAgain) {
  key.infoAnswers = {{0, keyInfo}, {0, stateAfter}};
  key.updateAnswers = {{0, nullptr}};
  addUpdate("u.v2c", update42);

  EXPECT_EQ(run(), "");

  EXPECT_EQ(key.infoRequests, 2);
  EXPECT_EQ(onlySnapshot(), stateAfter);
}

std::string update42With(const std::string& inside);
std::string nested(std::size_t levels);

// The key took an update without acknowledging it and then stops answering: the run ends with the
// key's failure, and the record of the state before the installation stands.
TEST_F(UpdatePass, KeyThatStopsAnsweringAfterAnAcklessInstallLeavesTheRecordBeforeIt) {
  key.infoAnswers = {{0, keyInfo}, {33, nullptr}};
  key.updateAnswers = {{0, nullptr}};
  addUpdate("u.v2c", update42);

  const std::string failure = run();

  // The installation happened and is reported; the failure names the file that holds the state
  // the key last confirmed, and what to do.
  EXPECT_EQ(failure,
            "Ошибка чтения данных с ключа -Communication error between application and local LM\n"
            "Обновление из файла \"u.v2c\" установлено,\n"
            "но ключ не сообщил своё новое состояние.\n"
            "Последнее подтверждённое ключом состояние записано в файл\n\"" +
                snapshots().at(0).string() +
                "\".\nПроверьте, что ключ подключён, и запустите программу снова:\n"
                "она запишет текущее состояние ключа.\n");
  EXPECT_EQ(onlySnapshot(), keyInfo);
  EXPECT_EQ(console_.str(), " Прошло обновление из файла \"u.v2c\"\n");
  EXPECT_EQ(logText(), " Ищется обновление для ключа с id=42\r\n"
                       " Прошло обновление из файла \"u.v2c\"\r\n");
}

// A key may take an update and report a failure all the same: after a failed installation the
// last record is the key's state asked again, once however many installations failed.
TEST_F(UpdatePass, FailedInstallsAreFollowedByOneRecordOfTheStateAskedAgain) {
  key.infoAnswers = {{0, keyInfo}, {0, askedAgain}};
  key.updateAnswers = {{12345, ignored}, {43, nullptr}, {54, nullptr}};
  addUpdate("1.v2c", update42);
  addUpdate("2.v2c", update42);
  addUpdate("3.v2c", update42);

  EXPECT_EQ(run(), "");

  EXPECT_EQ(console_.str(),
            " Ошибка при обновлении из файла \"1.v2c\" -Unknown error\n" +
                std::string(adviceTellTheVendor) +
                " Ошибка при обновлении из файла \"2.v2c\" -HASP SL secure storage I/O error or "
                "USB request error\n" +
                adviceTellTheVendor +
                " Ошибка при обновлении из файла \"3.v2c\" -Update was already installed\n" +
                adviceAlreadyInstalled +
                recordLine());
  EXPECT_EQ(key.installed.size(), 3u);
  EXPECT_EQ(key.infoRequests, 2);
  EXPECT_EQ(onlySnapshot(), askedAgain);
}

// A success after a failure brings its own acknowledgement: the key is not asked again.
TEST_F(UpdatePass, SuccessAfterAFailureStoresItsAcknowledgementWithoutAskingTheKey) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{54, nullptr}, {0, ack2}};
  addUpdate("1.v2c", update42);
  addUpdate("2.v2c", update42);

  EXPECT_EQ(run(), "");

  EXPECT_EQ(key.infoRequests, 1);
  EXPECT_EQ(onlySnapshot(), ack2);
}

// What "C2V" holds at the moment of each installation: the record of the state before it under
// the run's C2V name, and one temporary file that holds the room for a larger state and no text
// yet (a temporary file is never a record: its text comes, pushed to the disk once, with the
// record after the installation). After the last installation its state is the record, and no
// temporary file is left.
TEST_F(UpdatePass, EachInstallationFindsTheStateBeforeItRecordedAndRoomForTheNext) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack1}, {0, ack2}, {0, ack3}};
  addUpdate("1.v2c", update42);
  addUpdate("2.v2c", update42);
  addUpdate("3.v2c", update42);
  std::vector<std::map<std::string, std::string>> seen;  // per installation: file name -> bytes
  key.onUpdate = [this, &seen] {
    std::map<std::string, std::string> files;
    for (const fs::path& file : snapshots()) files[file.filename().string()] = readBytes(file);
    seen.push_back(files);
  };

  EXPECT_EQ(run(), "");

  const char* before[] = {keyInfo, ack1, ack2};
  ASSERT_EQ(seen.size(), 3u);
  std::string recordName;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i + 1);
    ASSERT_EQ(seen[i].size(), 2u);
    const auto record = seen[i].begin();  // "<id>_<time>.C2V" sorts before "<id>_<time>.C2V.<x>.tmp"
    const auto room = std::next(record);
    if (recordName.empty()) recordName = record->first;
    EXPECT_EQ(record->first, recordName);
    EXPECT_EQ(record->second, before[i]);
    EXPECT_EQ(room->first.substr(0, recordName.size() + 1), recordName + ".");
    EXPECT_EQ(room->first.substr(room->first.size() - 4), ".tmp");
    // Zeros: the room, twice the present state's size and a mebibyte more (the key information is
    // 75 bytes, an acknowledgement here 68).
    EXPECT_EQ(room->second.size(), i == 0 ? 1048726u : 1048712u);
    EXPECT_EQ(room->second.find_first_not_of('\0'), std::string::npos);
  }
  ASSERT_EQ(snapshots().size(), 1u);
  EXPECT_EQ(snapshots()[0].filename().string(), recordName);
  EXPECT_EQ(onlySnapshot(), ack3);
}

// What the pass pushes to the disk in "C2V": two flushes for each record, the floor for one that a
// power cut leaves whole, and nothing more. A record is its text pushed to the disk in its
// temporary file, then the rename that writes through (on Windows the folder's flush); the room
// taken before an installation holds no text and takes no flush. Three installations make four
// records: the state before the first, and one after each. Counted where this test program can
// count them (Windows); Linux counts the shipped program's with strace
// (EndToEnd.RunFlushesTwiceForEachRecordAndNoMore).
TEST_F(UpdatePass, FlushesTwiceForEachRecordAndNoMore) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack1}, {0, ack2}, {0, ack3}};
  addUpdate("1.v2c", update42);
  addUpdate("2.v2c", update42);
  addUpdate("3.v2c", update42);
  const std::unique_ptr<FlushCount> count = countFlushes(c2v_);
  if (!count) GTEST_SKIP() << "this test program cannot count the pushes to the disk";

  EXPECT_EQ(run(), "");

  EXPECT_EQ(key.installed.size(), 3u);
  EXPECT_EQ(onlySnapshot(), ack3);
  // One letter per flush, in their order: "t" a file of "C2V", "f" a rename into it that writes
  // through. The scripted key keeps no file: every flush of the process is the run's.
  EXPECT_EQ(count->order().size(), 8u) << count->order();
  EXPECT_EQ(count->order(), "tftftftf");
  EXPECT_EQ(count->allFlushes(), 4);
}

// A request to end the program while an installation is in flight (Ctrl+C, a closed window):
// the installation finishes, its record is stored, no further file is taken, and the pass ends
// with its report. A second request changes nothing.
TEST_F(UpdatePass, InterruptionLetsTheInstallationInFlightFinishAndTakesNoFurtherFile) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack1}, {0, ack2}};
  addUpdate("1.v2c", update42);
  addUpdate("2.v2c", update42);
  key.onUpdate = [] {
    requestInterruption();
    requestInterruption();
  };

  const std::string failure = run();
  forgetInterruptions();

  EXPECT_EQ(failure,
            "Работа программы прервана; остальные файлы обновления не устанавливались.\n"
            "Запустите программу снова, чтобы установить их.\n");
  EXPECT_EQ(key.installed.size(), 1u);
  EXPECT_EQ(console_.str(), " Прошло обновление из файла \"1.v2c\"\n" + recordLine());
  EXPECT_EQ(onlySnapshot(), ack1);
}

// A request to end the program while the run waits for an update file that another program holds
// ends that wait at once, however long the holder keeps the file: the file is not installed, also
// where the holder lets go right then, and it counts among the files left for the next run. The
// request while a file for the key is read but not yet installed leaves that one too.
TEST_F(UpdatePass, RequestDuringTheWaitForAHeldUpdateEndsTheWaitAtOnce) {
  const struct {
    const char* what;
    const char* held;            // the file that another program holds
    std::size_t releaseAtPause;  // the holder lets go after this pause; 0: never
  } cases[] = {
      {"a holder that never lets go", "2.v2c", 0},
      {"a holder that lets go at the request", "2.v2c", 2},
      {"a holder that lets go later", "2.v2c", 5},
      {"the last file held, a holder that lets go later", "3.v2c", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    console_.str("");
    key.infoAnswers = {{0, keyInfo}};
    key.updateAnswers = {{0, ack1}, {0, ack2}, {0, ack3}};
    addUpdate("1.v2c", update42);
    addUpdate("2.v2c", update42);
    addUpdate("3.v2c", update42);
    std::unique_ptr<ExclusiveHold> hold = holdLease(v2c_ / c.held);
    if (!hold) hold = holdExclusively(v2c_ / c.held);
    if (!hold) GTEST_SKIP() << "nothing can hold a file against this process here";
    TestClock clock;
    clock.onPause = [&](std::size_t pause) {
      if (pause == 2) requestInterruption();
      if (pause == c.releaseAtPause) hold.reset();
    };
    HeldFileWaiting waiting;
    waiting.bound = std::chrono::milliseconds(30000);
    waiting.clock = &clock;
    waiting.stopWaiting = endingRequested;
    const ScopedHeldFileWaiting setting(waiting);

    const std::string failure = run();
    forgetInterruptions();
    hold.reset();

    EXPECT_EQ(clock.pauses.size(), 2u);
    EXPECT_EQ(failure,
              "Работа программы прервана; остальные файлы обновления не устанавливались.\n"
              "Запустите программу снова, чтобы установить их.\n");
    const bool secondInstalled = std::string(c.held) == "3.v2c";
    EXPECT_EQ(key.installed.size(), secondInstalled ? 2u : 1u);
    EXPECT_EQ(console_.str(),
              " Прошло обновление из файла \"1.v2c\"\n" +
                  std::string(secondInstalled ? " Прошло обновление из файла \"2.v2c\"\n" : "") +
                  recordLine());
    EXPECT_EQ(onlySnapshot(), secondInstalled ? ack2 : ack1);
    fs::remove_all(c2v_);
    fs::remove_all(v2c_);
  }
}

// A record that fails after an installation ends the run, but the installation is reported
// first, on the console and in the log: the key took the update, and the failure that follows
// names the file that holds its new state. A folder takes the C2V name while the key installs, so
// that the record cannot take it: the whole text goes under the first free one of the C2V file's
// other names, "<name>_1.C2V" to "<name>_9.C2V", or, where every such name is taken too, stays in
// its temporary file. The record before it, and what took the names, stay as they were.
TEST_F(UpdatePass, InstallationIsReportedBeforeARecordThatFails) {
  const struct {
    int alternativesTaken;  // "<name>_1.C2V" up to "<name>_<this>.C2V" are taken too
    const char* holder;     // what follows the C2V name's time stamp in the holder's name
  } cases[] = {
      {0, "_1\\.C2V"},
      {8, "_9\\.C2V"},
      {9, "\\.C2V\\.[0-9a-f]{16}\\.tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alternativesTaken);
    SetUp();
    console_.str("");
    key.infoAnswers = {{0, keyInfo}};
    key.updateAnswers = {{0, ack1}, {0, ack2}};
    addUpdate("1.v2c", update42);
    addUpdate("2.v2c", update42);
    fs::path recordPath;
    key.onUpdate = [this, &recordPath, &c] {
      // The record stored before the installation, beside the temporary file of the next one.
      for (const fs::path& file : snapshots()) {
        if (file.extension() == ".C2V") recordPath = file;
      }
      fs::remove(recordPath);
      fs::create_directory(recordPath);
      writeBytes(recordPath / "inside", "x");
      const std::string base = recordPath.string().substr(0, recordPath.string().size() - 4);
      for (int number = 1; number <= c.alternativesTaken; ++number) {
        writeBytes(base + "_" + std::to_string(number) + ".C2V", "taken");
      }
    };

    const std::string failure = run();

    const std::string record = recordPath.string();
    const std::string base = record.substr(0, record.size() - 4);
    // What the system said of a rename over a folder is its own (EISDIR; "access denied" on
    // Windows).
    const std::string start = "Не открыть на запись файл C2V \"" + record +
                              "\"\nСостояние ключа сохранено под другим именем, в файле\n\"";
    const std::string message = withoutCause(failure);
    ASSERT_EQ(message.substr(0, start.size()), start) << message;
    const std::string kept = message.substr(start.size(), message.find('"', start.size()) - start.size());
    EXPECT_TRUE(matchesWhole(kept, escapedForRegex(base) + c.holder)) << kept;
    EXPECT_EQ(message, start + kept + "\".\nОтправьте поставщику этот файл.\n");
    EXPECT_EQ(console_.str(), " Прошло обновление из файла \"1.v2c\"\n");
    EXPECT_NE(logText().find(" Прошло обновление из файла \"1.v2c\"\r\n"), std::string::npos);
    EXPECT_EQ(key.installed.size(), 1u);
    EXPECT_EQ(readBytes(kept), ack1);
    EXPECT_EQ(readBytes(recordPath / "inside"), "x");
    for (int number = 1; number <= c.alternativesTaken; ++number) {
      EXPECT_EQ(readBytes(base + "_" + std::to_string(number) + ".C2V"), "taken");
    }
    fs::remove_all(c2v_);
    fs::remove_all(v2c_);
  }
}

// Each installation that the key refuses gets its failure line, with the key's status text, and the
// line after it that says what to do, by what the key answered; the next file is still tried.
TEST_F(UpdatePass, EachRefusalIsReportedWithTheLineThatSaysWhatToDo) {
  // Key with specified ID was not found (18) is also what another key in the key's place answers:
  // the key is asked at once, and it answers with its own state.
  key.infoAnswers = {{0, keyInfo}, {0, keyInfo}, {0, askedAgain}};
  key.updateAnswers = {{54, nullptr}, {17, nullptr}, {18, nullptr}, {3, nullptr}};
  for (const char* name : {"1.v2c", "2.v2c", "3.v2c", "4.v2c"}) addUpdate(name, update42);

  EXPECT_EQ(run(), "");

  EXPECT_EQ(console_.str(),
            " Ошибка при обновлении из файла \"1.v2c\" -Update was already installed\n"
            "   Это обновление уже установлено; файл можно убрать из папки \"V2C\".\n"
            " Ошибка при обновлении из файла \"2.v2c\" -Invalid update object\n"
            "   Файл повреждён или изменён; запросите у поставщика новый.\n"
            " Ошибка при обновлении из файла \"3.v2c\" -Key with specified ID was not found\n"
            "   Обновление не подходит к этому ключу; сообщите об этом поставщику.\n"
            " Ошибка при обновлении из файла \"4.v2c\" -Memory allocation failed\n"
            "   Сообщите об этой ошибке поставщику и приложите файл журнала.\n" +
                recordLine());
  EXPECT_EQ(onlySnapshot(), askedAgain);
  EXPECT_EQ(key.infoRequests, 3);
}

// An installation whose status says that the key is no longer there ends the pass: a key pulled
// out would refuse every further file in turn. Other failures leave the pass going.
TEST_F(UpdatePass, StatusThatSaysTheKeyIsGoneEndsThePass) {
  const struct {
    std::int32_t status;
    bool endsThePass;
  } cases[] = {
      {7, true},    // HASP Key not found
      {14, true},   // HASP driver not found
      {33, true},   // Communication error between application and local LM
      {39, true},   // Broken session
      {43, false},  // HASP SL secure storage I/O error or USB request error
      {54, false},  // Update was already installed
      {8, false},   // an unrelated status between the ones that end it
      {34, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    key = ScriptedKeyApi();
    fs::remove_all(c2v_);
    fs::remove_all(v2c_);
    fs::create_directories(c2v_);
    fs::create_directories(v2c_);
    key.infoAnswers = {{0, keyInfo}, {0, askedAgain}};
    key.updateAnswers = {{c.status, nullptr}, {0, ack2}};
    addUpdate("1.v2c", update42);
    addUpdate("2.v2c", update42);

    const std::string failure = run();

    EXPECT_EQ(key.installed.size(), c.endsThePass ? 1u : 2u);
    if (c.endsThePass) {
      EXPECT_EQ(failure,
                "Связь с ключом прерывалась во время установки\nиз файла \"1.v2c\".\n"
                "Остальные файлы обновления не устанавливались.\n"
                "Запустите программу снова: она установит то, что не установилось.\n");
      EXPECT_EQ(onlySnapshot(), askedAgain);
    } else {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(onlySnapshot(), ack2);
    }
  }
}

// The key goes away during the second of three installations and does not answer the question
// for its state: the third file is not tried, and the failure names the file that holds the state
// the key last confirmed (after the first installation), says that the second one's outcome is
// unknown, and what to do.
TEST_F(UpdatePass, KeyThatGoesAwayLeavesTheRecordOfItsLastConfirmedState) {
  key.infoAnswers = {{0, keyInfo}, {7, nullptr}};
  key.updateAnswers = {{0, ack1}, {7, nullptr}, {0, ack3}};
  addUpdate("1.v2c", update42);
  addUpdate("2.v2c", update42);
  addUpdate("3.v2c", update42);

  const std::string failure = run();

  ASSERT_EQ(snapshots().size(), 1u);
  EXPECT_EQ(failure, "Ошибка чтения данных с ключа -HASP Key not found\n"
                     "Неизвестно, установилось ли обновление\nиз файла \"2.v2c\".\n"
                     "Последнее подтверждённое ключом состояние записано в файл\n\"" +
                         snapshots()[0].string() +
                         "\".\nПроверьте, что ключ подключён, и запустите программу снова:\n"
                         "она запишет текущее состояние ключа.\n");
  EXPECT_EQ(key.installed.size(), 2u);
  EXPECT_EQ(onlySnapshot(), ack1);
  EXPECT_EQ(console_.str(), " Прошло обновление из файла \"1.v2c\"\n"
                            " Ошибка при обновлении из файла \"2.v2c\" -HASP Key not found\n");
}

// The key goes away during the last installation and is back for the question: the run ends as
// it does on any other file, its state recorded, with exit code 1 and what to do about the update
// whose installation was cut off; no other file was left to try.
TEST_F(UpdatePass, KeyThatGoesAwayDuringTheLastFileAndComesBackEndsTheRunAsOnAnyOther) {
  key.infoAnswers = {{0, keyInfo}, {0, askedAgain}};
  key.updateAnswers = {{0, ack1}, {39, nullptr}};
  addUpdate("1.v2c", update42);
  addUpdate("2.v2c", update42);

  EXPECT_EQ(run(), "Связь с ключом прерывалась во время установки\nиз файла \"2.v2c\".\n"
                   "Запустите программу снова: она установит то, что не установилось.\n");

  EXPECT_EQ(onlySnapshot(), askedAgain);
  EXPECT_EQ(console_.str(), " Прошло обновление из файла \"1.v2c\"\n"
                            " Ошибка при обновлении из файла \"2.v2c\" -Broken session\n" +
                                recordLine());
}

// A request to end the program that comes when no file for the key is left to try costs nothing:
// the run ends as one that went through every file, with a line that the request came and what
// became of the files for the key. An update that the key holds already counts as installed.
TEST_F(UpdatePass, RequestThatComesWhenNothingIsLeftEndsTheRunAsOneThatReachedItsEnd) {
  const std::string otherKeys =
      "<hasp_info><haspscope><vendor><hasp id='7'/></vendor></haspscope></hasp_info>";
  const std::string allInstalled =
      " Работа программы прервана; все файлы обновления для ключа установлены.\n";
  const std::string noneLeft =
      " Работа программы прервана; других файлов обновления для ключа нет.\n";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<Answer> answers;
    int requestAtInstallation;  // 0: at the first question to the key
    std::string lines;          // what the run says before its record line
    PassEnd end;
  } cases[] = {
      {"both installed, the request during the second",
       {{"1.v2c", update42}, {"2.v2c", update42}}, {{0, ack1}, {0, ack2}}, 2,
       " Прошло обновление из файла \"1.v2c\"\n Прошло обновление из файла \"2.v2c\"\n" +
           allInstalled,
       PassEnd::everyUpdateInstalled},
      {"the only one installed before, other keys' files after it",
       {{"1.v2c", update42}, {"2.v2c", otherKeys}}, {{54, nullptr}}, 1,
       " Ошибка при обновлении из файла \"1.v2c\" -Update was already installed\n"
       "   Это обновление уже установлено; файл можно убрать из папки \"V2C\".\n" +
           allInstalled,
       PassEnd::everyUpdateInstalled},
      {"the first refused, the request during the second",
       {{"1.v2c", update42}, {"2.v2c", update42}}, {{17, nullptr}, {0, ack2}}, 2,
       " Ошибка при обновлении из файла \"1.v2c\" -Invalid update object\n"
       "   Файл повреждён или изменён; запросите у поставщика новый.\n"
       " Прошло обновление из файла \"2.v2c\"\n" +
           noneLeft + " Файлы, которые не установились, названы выше.\n",
       PassEnd::updatesNotInstalled},
      {"no file for the key at all, the request at the start",
       {{"1.v2c", otherKeys}}, {}, 0, noneLeft, PassEnd::everyUpdateInstalled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    console_.str("");
    key.infoAnswers = {{0, keyInfo}, {0, askedAgain}};
    key.updateAnswers = {c.answers.begin(), c.answers.end()};
    for (const auto& file : c.files) addUpdate(file.first, file.second);
    int installations = 0;
    key.onUpdate = [&installations, &c] {
      if (++installations == c.requestAtInstallation) requestInterruption();
    };
    if (c.requestAtInstallation == 0) key.onInfo = [] { requestInterruption(); };

    const std::string failure = run();
    forgetInterruptions();

    EXPECT_EQ(failure, "");
    EXPECT_EQ(end_, c.end);
    const std::string noUpdates =
        c.requestAtInstallation == 0
            ? " В папке \"" + v2c_.string() + "\" нет файлов обновления для ключа с id=42.\n"
            : "";
    EXPECT_EQ(console_.str(), c.lines + noUpdates + recordLine());
    fs::remove_all(c2v_);
    fs::remove_all(v2c_);
  }
}

// Installations that the key refuses change no state: the room made before the first of them
// serves the next, so that a folder of old updates costs no new file and flush for each.
TEST_F(UpdatePass, RefusedInstallationsKeepTheRoomThatWasMade) {
  key.infoAnswers = {{0, keyInfo}, {0, askedAgain}};
  key.updateAnswers = {{54, nullptr}, {54, nullptr}, {54, nullptr}};
  addUpdate("1.v2c", update42);
  addUpdate("2.v2c", update42);
  addUpdate("3.v2c", update42);
  std::vector<std::string> rooms;  // the temporary file at each installation
  key.onUpdate = [this, &rooms] {
    for (const fs::path& file : snapshots()) {
      if (file.extension() == ".tmp") rooms.push_back(file.filename().string());
    }
  };

  EXPECT_EQ(run(), "");

  ASSERT_EQ(rooms.size(), 3u);
  EXPECT_EQ(rooms[1], rooms[0]);
  EXPECT_EQ(rooms[2], rooms[0]);
  EXPECT_EQ(onlySnapshot(), askedAgain);
}

// A run with nothing to install stores the key's state once, at the end, and asks the key once.
// One line says that no update was for the key, naming the key and the folder, before the line
// that names the C2V file. Files that hold no update of any key (not XML, no key id where an
// update holds it), among which a damaged update would be, are counted and named, five at most;
// other keys' files, which a shared folder holds, are not.
TEST_F(UpdatePass, RunWithNothingToInstallSaysSoAndNamesTheFilesWithoutAnUpdate) {
  const std::string otherKeys =
      "<hasp_info><haspscope><vendor><hasp id='7'/></vendor></haspscope></hasp_info>";
  const std::string noKeyId = "<hasp_info><haspscope><vendor><hasp/></vendor></haspscope></hasp_info>";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string named;  // the lines after the one that says there is no update
  } cases[] = {
      {"an empty folder", {}, ""},
      {"other keys' files", {{"a.v2c", otherKeys}, {"b.v2c", otherKeys}}, ""},
      {"one broken, one without a key id, beside another key's",
       {{"broken.v2c", "<hasp_info>"}, {"other.v2c", otherKeys}, {"plain.v2c", noKeyId}},
       " Файлы, в которых не найдено обновление ключа (2):\n   broken.v2c\n   plain.v2c\n"},
      {"five without an update: all named",
       {{"1.txt", "a"}, {"2.txt", "b"}, {"3.txt", "c"}, {"4.txt", "d"}, {"5.txt", "e"}},
       " Файлы, в которых не найдено обновление ключа (5):\n"
       "   1.txt\n   2.txt\n   3.txt\n   4.txt\n   5.txt\n"},
      {"six without an update: five named, one counted",
       {{"1.txt", "a"}, {"2.txt", "b"}, {"3.txt", "c"}, {"4.txt", "d"}, {"5.txt", "e"},
        {"6.txt", "f"}},
       " Файлы, в которых не найдено обновление ключа (6):\n"
       "   1.txt\n   2.txt\n   3.txt\n   4.txt\n   5.txt\n   и ещё 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    console_.str("");
    const std::size_t logBefore = logText().size();
    key.infoAnswers = {{0, keyInfo}};
    for (const auto& file : c.files) addUpdate(file.first, file.second);

    EXPECT_EQ(run(), "");

    EXPECT_EQ(end_, PassEnd::everyUpdateInstalled);
    EXPECT_EQ(key.infoRequests, 1);
    EXPECT_TRUE(key.installed.empty());
    EXPECT_EQ(onlySnapshot(), keyInfo);
    const std::string none =
        " В папке \"" + v2c_.string() + "\" нет файлов обновления для ключа с id=42.\n" + c.named;
    EXPECT_EQ(console_.str(), none + recordLine());
    std::string logLines;
    for (const char ch : none) logLines += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(logText().substr(logBefore),
              " Ищется обновление для ключа с id=42\r\n" + logLines + recordLogLine());
    fs::remove_all(c2v_);
    fs::remove_all(v2c_);
  }
}

// A file for the key, reported in any way, is no run without an update for it: no such line.
TEST_F(UpdatePass, RunWhoseOnlyUpdateTheKeyRefusedDoesNotSayThatThereWasNone) {
  key.infoAnswers = {{0, keyInfo}, {0, askedAgain}};
  key.updateAnswers = {{54, nullptr}};
  addUpdate("u.v2c", update42);

  EXPECT_EQ(run(), "");

  EXPECT_EQ(console_.str(), " Ошибка при обновлении из файла \"u.v2c\" -Update was already installed\n" +
                                std::string(adviceAlreadyInstalled) + recordLine());
}

// A listing of "V2C" that the system cuts short (a failing medium, a share that went away) would
// pass over the updates it did not deliver as if there were none. The run ends before any file is
// tried, whether the error came at the first entry or after some, with what the system said and
// advice that fits it; the key is untouched, and no line says that there is no update for it. A
// listing that the system ends is complete: an empty folder that a share lists without "." and
// ".." (Windows: "no file found") gives the line and the record.
TEST_F(UpdatePass, ListingOfTheUpdateFolderCutByAnErrorEndsTheRunBeforeAnyFile) {
  const bool windows = fs::path::preferred_separator == '\\';
  const struct {
    const char* what;
    int delivered;
    unsigned long posixError;
    unsigned long windowsError;
    const char* posixCause;
    const char* windowsCause;
    const char* advice;
  } cases[] = {
      {"an error of the medium at the first entry", 0, EIO, 1117, "ошибка ввода-вывода (EIO)",
       "ошибка ввода-вывода (1117)",
       "Проверьте диск или сетевую папку и запустите программу снова.\n"},
      {"a share gone after four entries", 4, EIO, 64, "ошибка ввода-вывода (EIO)",
       "ошибка ввода-вывода (64)",
       "Проверьте диск или сетевую папку и запустите программу снова.\n"},
      {"no access after two entries", 2, EACCES, 5, "нет доступа (EACCES)", "нет доступа (5)",
       "Дайте права на чтение этой папки и запустите программу снова.\n"},
      {"the folder gone after two entries", 2, ENOENT, 3, "файл не найден (ENOENT)",
       "файл не найден (3)", "Проверьте, что папка на месте, и запустите программу снова.\n"},
      {"another error after two entries", 2, ELOOP, 53, "системная ошибка (ELOOP)",
       "системная ошибка (53)", "Проверьте эту папку и запустите программу снова.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    console_.str("");
    const std::size_t logBefore = logText().size();
    key.infoAnswers = {{0, keyInfo}, {0, askedAgain}};
    key.updateAnswers = {{0, ack1}, {0, ack2}};
    addUpdate("u1.v2c", update42);
    addUpdate("u2.v2c", update42);
    addUpdate("u3.v2c", update42);
    addUpdate("readme.txt", "not an update");
    const std::unique_ptr<ListingFault> fault =
        cutListings(v2c_, windows ? c.windowsError : c.posixError, c.delivered);
    ASSERT_TRUE(fault);

    const std::string failure = run();

    EXPECT_EQ(fault->struck(), 1);
    EXPECT_EQ(failure, "Не удалось прочитать папку \"" + v2c_.string() +
                           "\".\nПричина: " + (windows ? c.windowsCause : c.posixCause) +
                           ".\nКлюч не изменялся.\n" + c.advice);
    EXPECT_EQ(key.infoRequests, 1);
    EXPECT_TRUE(key.installed.empty());
    EXPECT_EQ(console_.str(), "");
    EXPECT_EQ(logText().substr(logBefore), " Ищется обновление для ключа с id=42\r\n");
    // The temporary file of the record goes: the key holds the state it had.
    EXPECT_TRUE(snapshots().empty());
    fs::remove_all(c2v_);
    fs::remove_all(v2c_);
  }

  SetUp();
  console_.str("");
  key.infoAnswers = {{0, keyInfo}};
  const std::unique_ptr<ListingFault> ended = cutListings(v2c_, windows ? 2 : 0, 0);
  ASSERT_TRUE(ended);
  EXPECT_EQ(run(), "");
  EXPECT_EQ(ended->struck(), 1);
  EXPECT_EQ(console_.str(), " В папке \"" + v2c_.string() +
                                "\" нет файлов обновления для ключа с id=42.\n" + recordLine());
  EXPECT_EQ(onlySnapshot(), keyInfo);
}

// Every state that the key gives is checked to be this key's before it is recorded. Asked again
// after a failed installation, the key answers with a state that is not its own: another key's (a
// key replugged elsewhere, a second key), one without a key id, one that is no document. The run
// records none of them: it ends as with a key that did not answer, naming the file that holds the
// state the key last confirmed, with what it answered and what to do.
TEST_F(UpdatePass, StateAskedAgainThatIsNotThisKeysIsNeverRecorded) {
  const char checkAndRerun[] =
      "Проверьте, что ключ подключён, и запустите программу снова:\n"
      "она запишет текущее состояние ключа.\n";
  const struct {
    const char* what;
    const char* answer;
    const char* firstLine;
    const char* advice;
  } cases[] = {
      {"another key",
       "<hasp_info><haspscope><hasp id=\"555000111\"/></haspscope><other/></hasp_info>",
       "На запрос состояния ответил другой ключ (id=555000111).\n",
       "Подключите только ключ с id=42\n"
       "и запустите программу снова: она запишет текущее состояние ключа.\n"},
      {"another key, whose id names no file",
       "<hasp_info><haspscope><hasp id=\"42 \"/></haspscope><other/></hasp_info>",
       "На запрос состояния ответил другой ключ (id=?).\n",
       "Подключите только ключ с id=42\n"
       "и запустите программу снова: она запишет текущее состояние ключа.\n"},
      {"no key id", "<hasp_info><haspscope><hasp/></haspscope></hasp_info>",
       " Нарушение в xml C2V  не найден в позиции <hasp id=\"..\"> \n", checkAndRerun},
      {"no document", "<hasp_info><haspscope>",
       " Ошибка  xml-структуры  в файле C2V в позиции 21 - Start-end tags mismatch\n",
       checkAndRerun},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    console_.str("");
    key.infoAnswers = {{0, keyInfo}, {0, c.answer}};
    key.updateAnswers = {{43, nullptr}};
    addUpdate("u.v2c", update42);

    const std::string failure = run();

    EXPECT_EQ(onlySnapshot(), keyInfo);
    EXPECT_EQ(failure, std::string(c.firstLine) +
                           "Последнее подтверждённое ключом состояние записано в файл\n\"" +
                           snapshots().at(0).string() + "\".\n" + c.advice);
    // The installation's failure, and no line that would call the C2V file the key's state.
    EXPECT_EQ(console_.str(),
              " Ошибка при обновлении из файла \"u.v2c\" -HASP SL secure storage I/O error or "
              "USB request error\n" +
                  std::string(adviceTellTheVendor));
    fs::remove_all(c2v_);
    fs::remove_all(v2c_);
  }
}

// The key goes away during the second of two installations, and what answers the question for its
// state afterwards is another key: the state after the first installation stays the record, and
// the run ends saying that another key answered and that the second one's outcome is unknown.
TEST_F(UpdatePass, AnotherKeyThatAnswersAfterTheKeyWentAwayIsNotRecorded) {
  key.infoAnswers = {
      {0, keyInfo},
      {0, "<hasp_info><haspscope><hasp id=\"555000111\"/></haspscope></hasp_info>"}};
  key.updateAnswers = {{0, ack1}, {7, nullptr}};
  addUpdate("1.v2c", update42);
  addUpdate("2.v2c", update42);

  const std::string failure = run();

  EXPECT_EQ(onlySnapshot(), ack1);
  EXPECT_EQ(failure, "На запрос состояния ответил другой ключ (id=555000111).\n"
                     "Неизвестно, установилось ли обновление\nиз файла \"2.v2c\".\n"
                     "Последнее подтверждённое ключом состояние записано в файл\n\"" +
                         snapshots().at(0).string() +
                         "\".\nПодключите только ключ с id=42\n"
                         "и запустите программу снова: она запишет текущее состояние ключа.\n");
  EXPECT_EQ(console_.str(), " Прошло обновление из файла \"1.v2c\"\n"
                            " Ошибка при обновлении из файла \"2.v2c\" -HASP Key not found\n");
}

// An installation's acknowledgement that is not a state of this key (another key's, one without a
// key id, no document) is no record of it: the key is asked for its state at once, and that state,
// this key's, is stored. Asked again, another key that answers ends the run, the installation
// reported first.
TEST_F(UpdatePass, AcknowledgementThatIsNotThisKeysStateIsReplacedByTheStateAskedAgain) {
  const char* acknowledgements[] = {
      "<hasp_info><haspscope><hasp id=\"555000111\"/></haspscope></hasp_info>",
      "<hasp_info><haspscope><hasp/></haspscope><ack/></hasp_info>",
      "<ack/>",
      "not a document",
  };
  for (const char* acknowledgement : acknowledgements) {
    SCOPED_TRACE(acknowledgement);
    SetUp();
    console_.str("");
    key.infoAnswers = {{0, keyInfo}, {0, askedAgain}};
    key.updateAnswers = {{0, acknowledgement}};
    addUpdate("u.v2c", update42);

    EXPECT_EQ(run(), "");

    EXPECT_EQ(key.infoRequests, 2);
    EXPECT_EQ(onlySnapshot(), askedAgain);
    EXPECT_EQ(console_.str(), " Прошло обновление из файла \"u.v2c\"\n" + recordLine());
    fs::remove_all(c2v_);
    fs::remove_all(v2c_);
  }

  SetUp();
  console_.str("");
  key.infoAnswers = {
      {0, keyInfo},
      {0, "<hasp_info><haspscope><hasp id=\"555000111\"/></haspscope></hasp_info>"}};
  key.updateAnswers = {{0, "<ack/>"}};
  addUpdate("u.v2c", update42);

  const std::string failure = run();

  EXPECT_EQ(onlySnapshot(), keyInfo);
  EXPECT_EQ(failure, "На запрос состояния ответил другой ключ (id=555000111).\n"
                     "Обновление из файла \"u.v2c\" установлено,\n"
                     "но ключ не сообщил своё новое состояние.\n"
                     "Последнее подтверждённое ключом состояние записано в файл\n\"" +
                         snapshots().at(0).string() +
                         "\".\nПодключите только ключ с id=42\n"
                         "и запустите программу снова: она запишет текущее состояние ключа.\n");
  EXPECT_EQ(console_.str(), " Прошло обновление из файла \"u.v2c\"\n");
}

// Key with specified ID was not found (18) is what another key in the key's place answers to this
// key's update: the key is asked at once. Where another key answers, the refused file gets no
// advice to turn to the vendor, and the run ends as it ends for another key: nothing more is
// installed, and the record of this key's state stands. Where the key answers with its own state,
// the refusal is the vendor's matter and the run goes on. No other refusal costs a question.
TEST_F(UpdatePass, RefusalAsForAnotherKeyAsksTheKeyAtOnce) {
  const char otherKeysState[] =
      "<hasp_info><haspscope><hasp id=\"555000111\"/></haspscope><other/></hasp_info>";
  const std::string refused =
      " Ошибка при обновлении из файла \"2.v2c\" -Key with specified ID was not found\n";
  {
    SCOPED_TRACE("another key answers");
    key.infoAnswers = {{0, keyInfo}, {0, otherKeysState}};
    key.updateAnswers = {{0, ack1}, {18, nullptr}};
    addUpdate("1.v2c", update42);
    addUpdate("2.v2c", update42);
    addUpdate("3.v2c", update42);

    const std::string failure = run();

    EXPECT_EQ(key.installed.size(), 2u);
    EXPECT_EQ(key.infoRequests, 2);
    EXPECT_EQ(console_.str(), " Прошло обновление из файла \"1.v2c\"\n" + refused);
    EXPECT_EQ(failure, "На запрос состояния ответил другой ключ (id=555000111).\n"
                       "Последнее подтверждённое ключом состояние записано в файл\n\"" +
                           snapshots().at(0).string() +
                           "\".\nПодключите только ключ с id=42\n"
                           "и запустите программу снова: она запишет текущее состояние ключа.\n");
    EXPECT_EQ(onlySnapshot(), ack1);
  }
  {
    SCOPED_TRACE("the key answers with its own state");
    fs::remove_all(c2v_);
    fs::remove_all(v2c_);
    SetUp();
    console_.str("");
    key.infoAnswers = {{0, keyInfo}, {0, ack1}};
    key.updateAnswers = {{0, ack1}, {18, nullptr}, {0, ack3}};
    addUpdate("1.v2c", update42);
    addUpdate("2.v2c", update42);
    addUpdate("3.v2c", update42);

    EXPECT_EQ(run(), "");

    EXPECT_EQ(key.installed.size(), 3u);
    EXPECT_EQ(key.infoRequests, 2);
    EXPECT_EQ(console_.str(),
              " Прошло обновление из файла \"1.v2c\"\n" + refused +
                  "   Обновление не подходит к этому ключу; сообщите об этом поставщику.\n"
                  " Прошло обновление из файла \"3.v2c\"\n" +
                  recordLine());
    EXPECT_EQ(onlySnapshot(), ack3);
  }
}

// "Another update must be installed first" after a file of this run that was not installed (for
// whatever reason: the key refused it, it could not be prepared) points at that file before the
// vendor; after files that were all installed, or none, it points at the vendor alone. A file that
// the key holds already is no update that it lacks: after it too, the vendor alone.
TEST_F(UpdatePass, AdviceForAnUpdateAskedForFirstPointsAtFilesAboveThatWereNotInstalled) {
  const std::string plain =
      "   Сначала установите предыдущее обновление; запросите его у поставщика.\n";
  const std::string orAbove =
      "   Сначала установите предыдущее обновление. Если оно среди файлов выше,\n"
      "   которые не установились, устраните причину и запустите программу снова;\n"
      "   иначе запросите его у поставщика.\n";
  const struct {
    const char* what;
    std::string first;  // the first file's update
    std::vector<Answer> answers;
    std::string advice;
  } cases[] = {
      {"the first refused", update42, {{43, nullptr}, {55, nullptr}}, orAbove},
      {"the first not prepared", update42With(nested(1000)), {{55, nullptr}}, orAbove},
      {"the first installed", update42, {{0, ack1}, {55, nullptr}}, plain},
      {"the first installed before", update42, {{54, nullptr}, {55, nullptr}}, plain},
      {"the first kept by the licence manager", update42, {{65, nullptr}, {55, nullptr}}, plain},
      {"no file before", "", {{55, nullptr}}, plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    console_.str("");
    key.infoAnswers = {{0, keyInfo}, {0, askedAgain}};
    key.updateAnswers = {c.answers.begin(), c.answers.end()};
    if (!c.first.empty()) addUpdate("1.v2c", c.first);
    addUpdate("2.v2c", update42);

    EXPECT_EQ(run(), "");

    const std::string console = console_.str();
    const std::string failure =
        " Ошибка при обновлении из файла \"2.v2c\" -Another update must be installed first\n";
    const std::size_t at = console.find(failure);
    ASSERT_NE(at, std::string::npos) << console;
    EXPECT_EQ(console.substr(at + failure.size(), c.advice.size()), c.advice);
    fs::remove_all(c2v_);
    fs::remove_all(v2c_);
  }
}

// After a stop (a request to end the program, a key that went away and came back), the run says
// that files were left only where a file not tried may still be an update for this key: one for
// it, or one that cannot be read. Files read and found for another key, or no document, are not.
TEST_F(UpdatePass, StopSaysThatFilesWereLeftOnlyWhereOneMayBeForThisKey) {
  const std::string otherKeys =
      "<hasp_info><haspscope><vendor><hasp id='7'/></vendor></haspscope></hasp_info>";
  const std::string left =
      "Работа программы прервана; остальные файлы обновления не устанавливались.\n"
      "Запустите программу снова, чтобы установить их.\n";
  // No failure: the run ends as one that went through every file (see
  // RequestThatComesWhenNothingIsLeftEndsTheRunAsOneThatReachedItsEnd).
  const std::string nothingLeft;
  const std::string cameBack =
      "Связь с ключом прерывалась во время установки\nиз файла \"1.v2c\".\n";
  const std::string rest = "Остальные файлы обновления не устанавливались.\n";
  const std::string rerun = "Запустите программу снова: она установит то, что не установилось.\n";
  const struct {
    const char* what;
    bool keyGoesAway;  // else a request to end the program comes during the first installation
    std::vector<std::pair<std::string, std::string>> later;  // files after "1.v2c"
    std::string failure;
  } cases[] = {
      {"interrupted, an update for the key later", false, {{"2.v2c", update42}}, left},
      {"interrupted, other keys' files and a broken one later", false,
       {{"2.v2c", otherKeys}, {"3.v2c", "<hasp_info>"}}, nothingLeft},
      {"interrupted, nothing later", false, {}, nothingLeft},
      // A link to nothing cannot be read: it may stand for an update for the key.
      {"interrupted, other keys' files and a link to nothing later", false,
       {{"2.v2c", otherKeys}, {"3.v2c", "link to nothing"}}, left},
      {"key came back, an update for the key after others'", true,
       {{"2.v2c", otherKeys}, {"3.v2c", update42}}, cameBack + rest + rerun},
      {"key came back, other keys' files later", true, {{"2.v2c", otherKeys}}, cameBack + rerun},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    key.infoAnswers = {{0, keyInfo}, {0, askedAgain}};
    key.updateAnswers = {{c.keyGoesAway ? 7 : 0, c.keyGoesAway ? nullptr : ack1}};
    if (!c.keyGoesAway) key.onUpdate = [] { requestInterruption(); };
    addUpdate("1.v2c", update42);
    bool made = true;
    for (const auto& file : c.later) {
      if (file.second == "link to nothing") {
        made = made && makeSymbolicLink("missing.v2c", v2c_ / file.first);
      } else {
        addUpdate(file.first, file.second);
      }
    }
    if (!made) {
      std::cout << "[ SKIPPED  ] " << c.what << ": no symbolic link can be made here\n";
      fs::remove_all(v2c_);
      continue;
    }

    const std::string failure = run();
    forgetInterruptions();

    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(key.installed.size(), 1u);
    EXPECT_EQ(onlySnapshot(), c.keyGoesAway ? askedAgain : ack1);
    fs::remove_all(c2v_);
    fs::remove_all(v2c_);
  }
}

// Memory may run out at any allocation after an installation: the report line, the next files'
// turns, the record's own work. Whichever allocation fails, the key's state after the
// installation it took ends up recorded under the run's C2V name, and no temporary file is left.
TEST_F(UpdatePass, MemoryThatRunsOutAfterAnInstallationNeverCostsItsRecord) {
  for (unsigned long n = 1; n <= 400; ++n) {
    SCOPED_TRACE(n);
    fs::remove_all(c2v_);
    fs::remove_all(v2c_);
    SetUp();
    console_.str("");
    key.infoAnswers = {{0, keyInfo}, {0, askedAgain}};
    key.updateAnswers = {{0, ack1}, {54, nullptr}};
    addUpdate("1.v2c", update42);
    addUpdate("2.v2c", update42With("<second/>"));
    std::unique_ptr<AllocationCountdown> countdown;
    key.onUpdate = [&countdown, n] {
      if (!countdown) countdown = std::make_unique<AllocationCountdown>(n);
    };

    // Memory that runs out outside the pass's own care reaches the run frame, which reports it.
    std::string failure;
    try {
      failure = run();
    } catch (const std::bad_alloc&) {
      failure = outOfMemory;
    }
    const bool fired = !AllocationCountdown::armed();
    countdown.reset();

    EXPECT_TRUE(failure.empty() || failure == outOfMemory) << failure;
    std::string names;
    for (const fs::path& file : snapshots()) names += file.filename().string() + " ";
    ASSERT_EQ(snapshots().size(), 1u) << names << failure;
    const std::string recorded = onlySnapshot();
    // The first installation's acknowledgement, or, where memory ran out while it was taken or
    // the second installation (which the key refuses) came, the key's state asked again.
    EXPECT_TRUE(recorded == askedAgain || recorded == ack1) << recorded;
    if (!fired) {
      EXPECT_EQ(failure, "");
      break;  // the countdown outlasted the run: every allocation after the first has been tried
    }
  }
}

// Memory may run out at any allocation of a run, from the first answer of the key on: before the
// C2V file's place is made, in the listing of "V2C", in an update file's turn or between two, in
// the record's own work. Wherever it does, a run that ends as a success has given every update
// file its turn (installed, or reported as that file's failure), any other run ends with
// "Недостаточно памяти", and a key that was handed an update has its state recorded under the
// run's C2V name, with no temporary file left.
TEST_F(UpdatePass, MemoryThatRunsOutAnywhereNeverEndsTheRunAsASuccessWithFilesUntried) {
  for (unsigned long n = 1; n <= 2000; ++n) {
    SCOPED_TRACE(n);
    fs::remove_all(c2v_);
    fs::remove_all(v2c_);
    SetUp();
    const std::size_t logBefore = logText().size();
    key.infoAnswers = {{0, keyInfo}, {0, askedAgain}, {0, askedAgain}};
    key.updateAnswers = {{0, ack1}, {0, ack2}};
    addUpdate("1.v2c", update42);
    addUpdate("2.v2c", update42With("<second/>"));
    std::unique_ptr<AllocationCountdown> countdown;
    key.onInfo = [&countdown, n] {
      if (!countdown) countdown = std::make_unique<AllocationCountdown>(n);
    };

    // Memory that runs out outside the pass's own care reaches the run frame, which reports it.
    std::string failure;
    try {
      failure = run();
    } catch (const std::bad_alloc&) {
      failure = outOfMemory;
    }
    const bool fired = !AllocationCountdown::armed();
    countdown.reset();

    EXPECT_TRUE(failure.empty() || failure == outOfMemory) << failure;
    if (failure.empty()) {
      // A file's turn: it was handed to the key (the second one's install text holds its own
      // element), or this run's part of the log names it in its failure line.
      const std::string runLog = logText().substr(logBefore);
      const bool secondHas[] = {false, true};
      const char* fileNames[] = {"1.v2c", "2.v2c"};
      for (int i = 0; i < 2; ++i) {
        bool handed = false;
        for (const std::string& text : key.installed) {
          handed = handed || (text.find("<second") != std::string::npos) == secondHas[i];
        }
        const bool named = runLog.find(std::string(" из файла \"") + fileNames[i] + "\" -") !=
                           std::string::npos;
        EXPECT_TRUE(handed || named) << fileNames[i] << " had no turn:\n" << runLog;
      }
    }
    if (!key.installed.empty()) {
      std::string names;
      for (const fs::path& file : snapshots()) names += file.filename().string() + " ";
      ASSERT_EQ(snapshots().size(), 1u) << names << failure;
      EXPECT_EQ(snapshots()[0].extension(), ".C2V") << names;
      const std::string recorded = onlySnapshot();
      EXPECT_TRUE(recorded == ack1 || recorded == ack2 ||
                  recorded == askedAgain)
          << recorded;
    }
    if (!fired) {
      EXPECT_EQ(failure, "");
      break;  // the countdown outlasted the run: every allocation of it has been tried
    }
  }
}

// Memory that runs out in the listing of "V2C" ends the run before any file is tried, and not as a
// success: the key's state is stored and named first. Allocations of 16 KiB and more fail here:
// the listing of 600 entries holds them in one block more than twice as large (each holds at
// least two texts), and nothing else in this run takes so much at once.
TEST_F(UpdatePass, MemoryThatRunsOutInTheListingEndsTheRunWithTheRecordStored) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack}};
  addUpdate("u.v2c", update42);
  for (int i = 0; i < 600; ++i) addUpdate("note-" + std::to_string(i) + ".txt", "not an update");

  std::string failure;
  {
    const AllocationLimit limit(16 * 1024);
    failure = run();
  }

  EXPECT_EQ(failure, outOfMemory);
  EXPECT_TRUE(key.installed.empty());
  EXPECT_EQ(console_.str(), recordLine());
  EXPECT_EQ(logText(), " Ищется обновление для ключа с id=42\r\n" + recordLogLine());
  EXPECT_EQ(onlySnapshot(), keyInfo);
}

// Failures that end the run before any file is looked at, with their exact messages.
TEST_F(UpdatePass, UnusableUpdateInformationEndsTheRun) {
  // The first line is the failure; the lines after it say that the key is untouched, and what to
  // do: check the key, or tell its vendor of what it answered.
  const struct {
    Answer info;
    const char* message;
    const char* advice;
  } cases[] = {
      {{7, nullptr}, "Ошибка чтения данных с ключа -HASP Key not found\n", keyUntouchedCheckTheKey},
      {{-1, nullptr}, "Ошибка чтения данных с ключа -Unknown error\n", keyUntouchedCheckTheKey},
      {{0, nullptr},
       " Ошибка  xml-структуры  в файле C2V в позиции 0 - No document element found\n",
       keyUntouchedTellTheVendor},
      {{0, "<hasp_info><haspscope>"},
       " Ошибка  xml-структуры  в файле C2V в позиции 21 - Start-end tags mismatch\n",
       keyUntouchedTellTheVendor},
      {{0, "<hasp_info><haspscope/><haspscope><hasp id=\"1\"/></haspscope></hasp_info>"},
       " Нарушение в xml C2V  не найден в позиции <hasp id=\"..\"> \n", keyUntouchedTellTheVendor},
      {{0, "<hasp_info><haspscope><hasp id=\"\"/></haspscope></hasp_info>"},
       " Нарушение в xml C2V  не найден в позиции <hasp id=\"..\"> \n", keyUntouchedTellTheVendor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    SetUp();
    key.infoAnswers = {c.info};
    addUpdate("u.v2c", update42);

    EXPECT_EQ(run(), std::string(c.message) + c.advice);
    EXPECT_TRUE(key.installed.empty());
    EXPECT_TRUE(snapshots().empty());
  }
}

// A key id names the C2V file, so one that could lead outside "C2V" or that no file system takes
// ends the run before any installation. The rule itself is tested beside the file naming.
TEST_F(UpdatePass, KeyIdThatCannotNameTheC2vFileEndsTheRunBeforeAnyInstall) {
  const std::string tooLong(65, '4');
  const char* ids[] = {"../42", "..\\42", "C:42", "4&#9;2",
                       "42&#10;", "4?2",    "42.",  tooLong.c_str()};
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    SetUp();
    const std::string info =
        std::string("<hasp_info><haspscope><hasp id=\"") + id + "\"/></haspscope></hasp_info>";
    key.infoAnswers = {{0, info.c_str()}};
    addUpdate("u.v2c", std::string("<hasp_info><haspscope><vendor><hasp id=\"") + id +
                           "\"/></vendor></haspscope></hasp_info>");

    EXPECT_EQ(run(), "Недопустимый id ключа: он не годится для имени файла C2V.\n" +
                         std::string(keyUntouchedTellTheVendor));
    EXPECT_TRUE(key.installed.empty());
    EXPECT_TRUE(snapshots().empty());
  }
}

// An update for key 42 with `inside` after its update element.
std::string update42With(const std::string& inside) {
  return "<hasp_info><haspscope><vendor><hasp id='42'/></vendor></haspscope><v2c counter='1'/>" +
         inside + "</hasp_info>";
}

// `levels` elements, each inside the one before.
std::string nested(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += "<d>";
  for (std::size_t i = 0; i < levels; ++i) text += "</d>";
  return text;
}

// An update nested far deeper than any real one is that file's failure, found before its install
// text is made; the files around it are installed. One at the bound is installed.
TEST_F(UpdatePass, TooDeeplyNestedFileFailsAloneAndTheRunGoesOn) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack1}, {0, ack3}};
  // hasp_info is level 1: 999 more levels reach the bound of 1,000.
  addUpdate("1-at-bound.v2c", update42With(nested(999)));
  addUpdate("2-deep.v2c", update42With(nested(100000)));
  addUpdate("3-plain.v2c", update42);

  EXPECT_EQ(run(), "");

  const std::string lines =
      " Прошло обновление из файла \"1-at-bound.v2c\"\n"
      " Ошибка при обновлении из файла \"2-deep.v2c\" -Слишком глубокая вложенность XML\n"
      "   Это не файл обновления ключа; запросите у поставщика новый файл.\n"
      " Прошло обновление из файла \"3-plain.v2c\"\n";
  EXPECT_EQ(console_.str(), lines + recordLine());
  EXPECT_EQ(logText(),
            " Ищется обновление для ключа с id=42\r\n"
            " Прошло обновление из файла \"1-at-bound.v2c\"\r\n"
            " Ошибка при обновлении из файла \"2-deep.v2c\" -Слишком глубокая вложенность XML\r\n"
            "   Это не файл обновления ключа; запросите у поставщика новый файл.\r\n"
            " Прошло обновление из файла \"3-plain.v2c\"\r\n" +
                recordLogLine());
  ASSERT_EQ(key.installed.size(), 2u);
  EXPECT_NE(key.installed[0].find(std::string(998, '\t') + "<d />\n"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), ack3);
}

// An update for key 42 shaped to a given nesting and indentation. Its own elements take 7 tabs
// in the install text (hasp_info 0, haspscope 1, vendor 2, hasp 3, v2c 1), 5 elements. Inside
// hasp_info after them: a chain of `chain` elements (levels 2 to chain + 1, indented by 1 + 2 +
// ... + chain tabs), `wide` empty elements inside the chain's last one (chain + 1 tabs each), and
// `shallow` empty elements directly in hasp_info (1 tab each).
std::string shapedUpdate42(std::size_t chain, std::size_t wide, std::size_t shallow) {
  std::string inside;
  inside.reserve(7 * chain + 4 * (wide + shallow));
  for (std::size_t i = 0; i < chain; ++i) inside += "<d>";
  for (std::size_t i = 0; i < wide; ++i) inside += "<e/>";
  for (std::size_t i = 0; i < chain; ++i) inside += "</d>";
  for (std::size_t i = 0; i < shallow; ++i) inside += "<s/>";
  return update42With(inside);
}

// Which update files the pass refuses as hostile: nested deeper than 1,000 levels, or with an
// install text indented by more than 16,777,216 tabs in all and by more than 8 per element on
// average. Each side of each bound, and each part of the condition tripped alone.
TEST_F(UpdatePass, NestingAndIndentationBoundsDecideWhichFilesAreRefused) {
  const struct {
    const char* what;
    std::size_t chain, wide, shallow;
    bool refused;
  } cases[] = {
      // Depth alone: hasp_info is level 1, so a chain of 999 reaches level 1,000. Both files are
      // indented by about 500 tabs per element, but by far fewer than 16,777,216 in all.
      {"1,000 levels", 999, 0, 0, false},
      {"1,001 levels", 1000, 0, 0, true},
      // Within 1,000 levels (the wide elements at level 1,000), about 970 tabs per element:
      // 7 + 498,501 (the chain of 998) + 999 x 17,000 = 17,481,508 tabs in all.
      {"wide deep down, 17,481,508 tabs", 998, 17000, 0, true},
      // 7 + 498,501 + 999 x 16,294 + 1,002 = 16,777,216 tabs, 18,299 elements: at the bound.
      {"16,777,216 tabs, 917 per element", 998, 16294, 1002, false},
      {"16,777,217 tabs, 917 per element", 998, 16294, 1003, true},
      // Many tabs in all, few per element: a chain of 8 (36 tabs), the wide ones 9 tabs each.
      // 7 + 36 + 9 x 1,835,013 + 262,136 = 16,777,296 tabs over 2,097,162 elements: 8 each.
      {"16,777,296 tabs, 8 per element", 8, 1835013, 262136, false},
      // 16,777,305 tabs over 2,097,163 elements: one tab more than 8 each.
      {"16,777,305 tabs, 8 per element and 1 tab", 8, 1835014, 262136, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    console_.str("");
    key.infoAnswers = {{0, keyInfo}};
    key.updateAnswers = {{0, ack}};
    addUpdate("u.v2c", shapedUpdate42(c.chain, c.wide, c.shallow));

    EXPECT_EQ(run(), "");

    const char* line =
        c.refused ? " Ошибка при обновлении из файла \"u.v2c\" -Слишком глубокая вложенность XML\n"
                    "   Это не файл обновления ключа; запросите у поставщика новый файл.\n"
                  : " Прошло обновление из файла \"u.v2c\"\n";
    EXPECT_EQ(console_.str(), line + recordLine());
    EXPECT_EQ(key.installed.size(), c.refused ? 0u : 1u);
    fs::remove_all(c2v_);
  }
}

// Memory that runs out for one file is that file's failure; the next file is installed and the
// C2V file is written. Allocations of 1 MB and more fail, while the parser's own memory, which
// is not taken through operator new, does not.
const std::string twoMegabytes(2 << 20, 'x');
const char bigFileOutOfMemory[] =
    " Ошибка при обновлении из файла \"big.v2c\" -Недостаточно памяти\n"
    "   Закройте другие программы и запустите программу снова.\n";

TEST_F(UpdatePass, MemoryThatRunsOutWhileTheInstallTextIsMadeFailsThatFileAlone) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack}};
  addUpdate("big.v2c", update42With("<pad>" + twoMegabytes + "</pad>"));
  addUpdate("next.v2c", update42);
  {
    const AllocationLimit limit(1 << 20);
    EXPECT_EQ(run(), "");
  }
  const std::string lines =
      bigFileOutOfMemory + std::string(" Прошло обновление из файла \"next.v2c\"\n");
  EXPECT_EQ(console_.str(), lines + recordLine());
  ASSERT_EQ(key.installed.size(), 1u);
  EXPECT_EQ(key.installed[0].find("<pad>"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), ack);
}

// When memory runs out while the key's acknowledgement is taken, the key may hold the update: its
// state is asked for again and stored.
TEST_F(UpdatePass, MemoryThatRunsOutWhileInstallingStoresTheKeyStateAskedAgain) {
  key.infoAnswers = {{0, keyInfo}, {0, askedAgain}};
  key.updateAnswers = {{0, twoMegabytes.c_str()}};
  addUpdate("big.v2c", update42);
  {
    const AllocationLimit limit(1 << 20);
    EXPECT_EQ(run(), "");
  }
  EXPECT_EQ(console_.str(), bigFileOutOfMemory + recordLine());
  EXPECT_EQ(key.installed.size(), 1u);
  EXPECT_EQ(key.infoRequests, 2);
  EXPECT_EQ(onlySnapshot(), askedAgain);
}

// A listed file whose name cannot open it as itself is never opened by another name. wine lists a
// name made on its Unix side as it is there: "..\x.v2c", which the ANSI calls would take for the
// file x.v2c beside "V2C". Since it might be an update for this key, it gets a failure line under
// its name, and the key is not asked. On POSIX the backslash is an ordinary character: the name
// opens its own file.
TEST_F(UpdatePass, FileWithoutANameThatOpensItIsReportedAndNoOtherFileOpened) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack}};
  writeBytes(folder_ / "x.v2c", update42With("<beside/>"));
  const auto named = makeFileNamedNatively(v2c_, "..\\x.v2c", update42With("<own/>"));
  if (!named) GTEST_SKIP() << "no Unix side to make the name on";

  EXPECT_EQ(run(), "");

  const bool opensItsOwnFile = fs::path::preferred_separator == '/';
  const std::string line =
      opensItsOwnFile ? " Прошло обновление из файла \"..\\x.v2c\"\n"
                      : " Ошибка при обновлении из файла \"..\\x.v2c\" -"
                        "Не удалось открыть файл: Windows не открывает файл с таким именем\n"
                        "   Дайте файлу другое имя, например update1.v2c, и запустите программу "
                        "снова.\n";
  EXPECT_EQ(console_.str(), line + recordLine());
  std::string logLines;
  for (const char c : line) logLines += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(logText(), " Ищется обновление для ключа с id=42\r\n" + logLines + recordLogLine());
  if (opensItsOwnFile) {
    ASSERT_EQ(key.installed.size(), 1u);
    EXPECT_NE(key.installed[0].find("<own />"), std::string::npos) << key.installed[0];
    EXPECT_EQ(onlySnapshot(), ack);
  } else {
    EXPECT_TRUE(key.installed.empty());
    EXPECT_EQ(onlySnapshot(), keyInfo);
  }
}

// The first record's rename is refused with "access denied", as Windows refuses a file or folder
// that the user may not change, and nobody holds either file: nothing is waited for, however long
// the bound, and the run ends before any installation with the key untouched, the cause named and
// what helps. The key holds the state that was not recorded: no file is kept for it.
TEST_F(UpdatePass, FirstRecordRefusedWithoutAHolderEndsTheRunAtOnceNamingTheCause) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack}};
  addUpdate("u.v2c", update42);
  TestClock clock;
  std::vector<std::string> words;
  HeldFileWaiting waiting;
  waiting.bound = std::chrono::seconds(30);
  waiting.clock = &clock;
  waiting.onLongWait = [&words](const std::string& path, std::chrono::milliseconds) {
    words.push_back(path);
  };
  const ScopedHeldFileWaiting scoped(waiting);
  // The first rename or deletion in "C2V" is the first record's rename.
  const std::unique_ptr<RefusalFault> fault = refuseRemovals(c2v_, 5, 1);
  if (!fault) GTEST_SKIP() << "this test program cannot make a rename fail";

  const std::string failure = run();

  EXPECT_EQ(fault->struck(), 1);
  EXPECT_TRUE(clock.pauses.empty()) << clock.pauses.size() << " pauses";
  EXPECT_TRUE(words.empty());
  const std::string record = firstQuoted(failure);
  EXPECT_EQ(fs::path(record).parent_path(), c2v_);
  EXPECT_EQ(failure, "Не открыть на запись файл C2V \"" + record +
                         "\"\nПричина: нет доступа (5).\n"
                         "Ключ не изменялся.\n"
                         "Дайте права на запись в папку \"C2V\" и запустите программу снова.\n");
  EXPECT_TRUE(key.installed.empty());
  EXPECT_TRUE(snapshots().empty());
  EXPECT_EQ(console_.str(), "");
  EXPECT_EQ(logText(), " Ищется обновление для ключа с id=42\r\n");
}

// The waits for held files on a clock of the test's own, at the program's bound of 30 s, with the
// words to the user that they gave: the paths of the files waited for.
class WatchedWaiting {
 public:
  WatchedWaiting() : scoped_(setting()) {}

  TestClock clock;
  std::vector<std::string> words;

 private:
  HeldFileWaiting setting() {
    HeldFileWaiting waiting;
    waiting.bound = std::chrono::seconds(30);
    waiting.clock = &clock;
    waiting.onLongWait = [this](const std::string& path, std::chrono::milliseconds) {
      words.push_back(path);
    };
    return waiting;
  }

  ScopedHeldFileWaiting scoped_;
};

// "C2V" is a folder whose files the user may not remove (its rights forbid it; nobody holds a
// file): the first record's rename is refused with "access denied", and so is the look at whether
// a holder keeps it out, which opens the files for deletion. That is no holder's: nothing is
// waited for, and the run ends before any installation with the cause and the advice about
// rights.
TEST_F(UpdatePass, FirstRecordInAFolderThatForbidsRemovalsEndsTheRunAtOnceWithTheRightsAdvice) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack}};
  addUpdate("u.v2c", update42);
  const WatchedWaiting waiting;
  const std::unique_ptr<RefusalFault> fault = forbidRemovals(c2v_);
  if (!fault) GTEST_SKIP() << "this test program cannot make the system refuse a removal";

  const std::string failure = run();

  EXPECT_GE(fault->struck(), 2);  // the rename, and the look at the holder of its source
  EXPECT_TRUE(waiting.clock.pauses.empty()) << waiting.clock.pauses.size() << " pauses";
  EXPECT_TRUE(waiting.words.empty());
  const std::string record = firstQuoted(failure);
  EXPECT_EQ(fs::path(record).parent_path(), c2v_);
  EXPECT_EQ(failure, "Не открыть на запись файл C2V \"" + record +
                         "\"\nПричина: нет доступа (5).\n"
                         "Ключ не изменялся.\n"
                         "Дайте права на запись в папку \"C2V\" и запустите программу снова.\n");
  EXPECT_TRUE(key.installed.empty());
  EXPECT_FALSE(fs::exists(record));
  EXPECT_EQ(console_.str(), "");
  EXPECT_EQ(logText(), " Ищется обновление для ключа с id=42\r\n");
}

// The C2V file of the run's first record becomes a file whose deletion waits for its last holder
// (a scanner that deleted it and still has it open) during the installation: the rename of the
// record after it is refused with "access denied", as is every opening of that file. That is a
// holder's: the rename waits for it up to the bound, with one word, and then the key's state goes
// under another name, with the cause named as a held file's.
TEST_F(UpdatePass, RecordOverAFileWhoseDeletionIsPendingWaitsForItsHolder) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack}};
  addUpdate("u.v2c", update42);
  const WatchedWaiting waiting;
  std::string record;
  std::unique_ptr<RefusalFault> fault;
  key.onUpdate = [this, &record, &fault] {
    for (const fs::path& file : snapshots()) {
      if (file.extension() == ".C2V") record = file.string();
    }
    fault = pendDeletion(record);
  };
  if (!pendDeletion(c2v_ / "x.C2V")) {
    GTEST_SKIP() << "this test program cannot make a file's deletion wait for its holder";
  }

  const std::string failure = run();

  ASSERT_TRUE(fault);
  EXPECT_GT(fault->struck(), 2);
  EXPECT_EQ(waiting.words, std::vector<std::string>{record});
  const std::string kept = record.substr(0, record.size() - 4) + "_1.C2V";
  EXPECT_EQ(failure, "Не открыть на запись файл C2V \"" + record +
                         "\"\nПричина: файл занят другой программой (32).\n"
                         "Состояние ключа сохранено под другим именем, в файле\n\"" +
                         kept + "\".\nОтправьте поставщику этот файл.\n");
  EXPECT_EQ(console_.str(), " Прошло обновление из файла \"u.v2c\"\n");
  fault.reset();
  EXPECT_EQ(readBytes(record), keyInfo);
  EXPECT_EQ(readBytes(kept), ack);
}

// An update file whose deletion waits for its last holder refuses every opening with "access
// denied", and even a look at its attributes. That is a holder's: the run waits for it up to the
// bound, with one word, and then names it as a held file, with the advice to wait for the holder
// (not the one about rights); nothing is installed.
TEST_F(UpdatePass, UpdateFileWhoseDeletionIsPendingIsNamedAsHeldAfterTheWait) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack}};
  addUpdate("u.v2c", update42);
  const WatchedWaiting waiting;
  const std::unique_ptr<RefusalFault> fault = pendDeletion(v2c_ / "u.v2c");
  if (!fault) GTEST_SKIP() << "this test program cannot make a file's deletion wait for its holder";

  const std::string failure = run();

  EXPECT_GT(fault->struck(), 2);
  EXPECT_EQ(waiting.words, std::vector<std::string>{(v2c_ / "u.v2c").string()});
  EXPECT_EQ(failure, "");
  const std::string line =
      " Ошибка при обновлении из файла \"u.v2c\" -Не удалось прочитать файл: файл занят другой "
      "программой (32)\n"
      "   Дождитесь, пока другая программа освободит файл, и запустите\n"
      "   программу снова.\n";
  EXPECT_EQ(console_.str(), line + recordLine());
  std::string logLines;
  for (const char c : line) logLines += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(logText(), " Ищется обновление для ключа с id=42\r\n" + logLines + recordLogLine());
  EXPECT_TRUE(key.installed.empty());
  EXPECT_EQ(onlySnapshot(), keyInfo);
}

// The disk does not confirm the record of an installation: its push to the disk or its closing
// fails. The whole text goes under the C2V file's first other name, "<name>_1.C2V", which replaces
// nothing; the C2V name keeps the record of the state before the installation; the run ends naming
// both, and no line calls the C2V name the key's state.
class UnconfirmedRecord : public UpdatePass, public testing::WithParamInterface<FileStep> {};

TEST_P(UnconfirmedRecord, GoesUnderTheFirstOtherNameAndTheRunEndsNamingIt) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack}};
  addUpdate("u.v2c", update42);
  // From the installation on: the records before it are confirmed.
  std::unique_ptr<ConfirmationFault> fault;
  key.onUpdate = [this, &fault] { fault = failNextConfirmation(c2v_, GetParam()); };
  // Asks only: a fault that is made here goes again at once.
  if (!failNextConfirmation(c2v_, GetParam())) {
    GTEST_SKIP() << "this test program cannot make a file's push to the disk or closing fail";
  }

  const std::string failure = run();

  ASSERT_TRUE(fault && fault->struck());
  std::vector<fs::path> files = snapshots();
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  const std::string record = files[0].string();
  const std::string other = files[1].string();
  EXPECT_EQ(other, record.substr(0, record.size() - 4) + "_1.C2V");
  EXPECT_EQ(failure, "Ошибка записи в файл C2V \"" + record +
                         "\"\nПричина: ошибка ввода-вывода (EIO).\n"
                         "Состояние ключа сохранено под другим именем, в файле\n\"" +
                         other + "\".\nОтправьте поставщику этот файл.\n");
  // The installation is reported before the failure of its record.
  EXPECT_EQ(console_.str(), " Прошло обновление из файла \"u.v2c\"\n");
  EXPECT_EQ(logText(), " Ищется обновление для ключа с id=42\r\n"
                       " Прошло обновление из файла \"u.v2c\"\r\n");
  EXPECT_EQ(readBytes(record), keyInfo);
  EXPECT_EQ(readBytes(other), ack);
}

// The first record, of the state that the key is in before any installation, is not confirmed by
// the disk: the run ends before anything is installed, saying that the key did not change, what
// the system said and what to do. The key holds that state itself: no file is kept for it.
TEST_P(UnconfirmedRecord, BeforeAnyInstallationEndsTheRunWithTheKeyUntouched) {
  key.infoAnswers = {{0, keyInfo}};
  key.updateAnswers = {{0, ack}};
  addUpdate("u.v2c", update42);
  const std::unique_ptr<ConfirmationFault> fault = failNextConfirmation(c2v_, GetParam());
  if (!fault) {
    GTEST_SKIP() << "this test program cannot make a file's push to the disk or closing fail";
  }

  const std::string failure = run();

  ASSERT_TRUE(fault->struck());
  EXPECT_TRUE(snapshots().empty());
  const std::string record = firstQuoted(failure);
  EXPECT_TRUE(matchesWhole(fs::path(record).filename().string(), "42_[0-9]{6}-[0-9]{6}\\.C2V"))
      << record;
  EXPECT_EQ(fs::path(record).parent_path(), c2v_);
  EXPECT_EQ(failure, "Ошибка записи в файл C2V \"" + record +
                         "\"\nПричина: ошибка ввода-вывода (EIO).\n"
                         "Ключ не изменялся.\n"
                         "Проверьте диск и запустите программу снова.\n");
  EXPECT_TRUE(key.installed.empty());
  EXPECT_EQ(console_.str(), "");
  EXPECT_EQ(logText(), " Ищется обновление для ключа с id=42\r\n");
}

INSTANTIATE_TEST_SUITE_P(UpdatePass, UnconfirmedRecord,
                         testing::Values(FileStep::flush, FileStep::close),
                         [](const testing::TestParamInfo<FileStep>& info) {
                           return info.param == FileStep::flush ? "flush" : "close";
                         });

}  // namespace

