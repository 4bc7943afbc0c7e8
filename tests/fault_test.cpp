// Fault tests: the built keyfreshen meets a file-size limit, a log that takes no more lines,
// entries in "V2C" that cannot be loaded, a damaged key file or one that cannot be replaced, and a
// "V2C" far larger than usual. Each test states the outcome: the exact messages, the exit code,
// and what is on disk afterwards. A fault that the platform cannot make is skipped, with the
// reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "simkey/update_digest.h"
#include "support/end_to_end.h"
#include "support/file_faults.h"
#include "support/patterns.h"

namespace fs = std::filesystem;

namespace {

// Long enough for any run of this suite, short enough that a run that waits for nothing fails
// soon instead of holding up the suite.
constexpr int hangTimeoutSeconds = 30;

const char storageWriteFailed[] = "HASP SL secure storage I/O error or USB request error";
const char storageGarbage[] = "Secure storage contains garbage";

// The report of a failure that ends the run, as the console shows it: the message, the report's
// CR LF and the console's own end of line.
std::string endedBy(const std::string& message) { return message + "\r\n\n"; }

// Options for `simkey issue` that give an update 100 features: a key that installs it has a key
// file of about 3.1 KB and a state (a C2V text) of about 3.8 KB.
std::vector<std::string> hundredFeatures() {
  std::vector<std::string> options;
  for (int i = 1; i <= 100; ++i) {
    const std::string number = std::to_string(1000 + i).substr(1);
    options.insert(options.end(), {"--feature", "feature-" + number});
  }
  return options;
}

class Faults : public EndToEnd {
 protected:
  // The path by which the program names a C2V file of the given name.
  std::string c2vPath(const std::string& name) const { return (app_ / "C2V" / name).string(); }

  // The temporary files that the key left beside its key file: a key writes its new state into
  // "<key file>.<process id>.tmp" and renames it over the key file.
  std::vector<std::string> temporaryKeyFiles() const {
    std::vector<std::string> names;
    const std::string prefix = keyFile_.filename().string() + ".";
    for (const auto& entry : fs::directory_iterator(keyFile_.parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp") {
        names.push_back(name);
      }
    }
    return names;
  }
};

// A file-size limit (the real one: the test leaves SIGXFSZ at its default action, which would end
// the program at the first write past it) is met before the key changes: the record of the state
// before the installation is stored, but the room for the record after it cannot be had, so the
// run stops with the update not installed, naming the limit (not a full disk). The key and its
// file stay as they were.
TEST_F(Faults, FileSizeLimitStopsTheRunBeforeTheInstallationWhoseRecordWouldNotFit) {
  if (!fileSizeLimitSupported()) GTEST_SKIP() << "no file-size limit for a process here";
  issue("u.v2c", hundredFeatures());
  const std::string keyFileBefore = readBytes(keyFile_);
  const std::string stateBefore = keyState();
  ProcessOptions options;
  options.fileSizeLimit = 65536;

  const ProcessResult result = run(options);

  const std::vector<std::string> names = snapshotNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(matchesWhole(names[0], "123456789_[0-9]{6}-[0-9]{6}\\.C2V")) << names[0];
  const std::string failure =
      u8"Не удалось выделить место для следующей записи состояния ключа в файл C2V\n\"" + c2vPath(names[0]) +
      u8"\".\nПричина: превышен допустимый размер файла (EFBIG).\n"
      u8"Файл \"u.v2c\" не устанавливался.\n"
      u8"Снимите ограничение на размер файлов и запустите программу снова.\n";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + recordLine() + endedBy(failure)));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + recordLine() + failure + "\r\n"}));
  EXPECT_EQ(readBytes(keyFile_), keyFileBefore);
  EXPECT_EQ(keyState(), stateBefore);
  EXPECT_EQ(readBytes(app_ / "C2V" / names[0]), stateBefore);
  EXPECT_TRUE(temporaryKeyFiles().empty());
}

// A limit met after the first installation, made by a file-size limit of 1,050,000 bytes:
// the room for the record after the first installation (twice the key's state of about 200 bytes
// and a mebibyte: about 1,049,000 bytes) fits, the room after the second (twice a state of about
// 3.8 KB, which the first update's 100 features make, and a mebibyte: about 1,056,000) does not.
// The first update is installed and recorded, the second is not tried, and the run ends with exit
// code 1; the C2V file holds the key's state. The limit is tied to the room's size, which
// KeyRecord::roomFor makes and UpdatePass.EachInstallationFindsTheStateBeforeItRecordedAndRoomFor-
// TheNext pins in figures: a change of the room asks for a new limit here, and this test fails
// until it has one.
TEST_F(Faults, FileSizeLimitMetAfterTheFirstInstallationStopsTheRunWithItRecorded) {
  if (!fileSizeLimitSupported()) GTEST_SKIP() << "no file-size limit for a process here";
  issue("u1.v2c", hundredFeatures());
  issue("u2.v2c", {"--counter", "2"});
  ProcessOptions options;
  options.fileSizeLimit = 1050000;

  const ProcessResult result = run(options);

  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  const std::vector<std::string> names = snapshotNames();
  ASSERT_EQ(names.size(), 1u);
  const std::string failure =
      u8"Не удалось выделить место для следующей записи состояния ключа в файл C2V\n\"" + c2vPath(names[0]) +
      u8"\".\nПричина: превышен допустимый размер файла (EFBIG).\n"
      u8"Файл \"u2.v2c\" не устанавливался.\n"
      u8"Снимите ограничение на размер файлов и запустите программу снова.\n";
  EXPECT_EQ(result.exitCode, 1);
  // The file that holds the key's state is named before the failure.
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + installed("u1.v2c") + recordLine() +
                                     endedBy(failure)));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + installed("u1.v2c") + recordLine() + failure + "\r\n"}));
  EXPECT_EQ(onlySnapshot(), state);
}

// Ctrl+C while the first of three sequential updates is being installed (the simulated key sends
// it right after it took the update): the installation finishes and its state is recorded, the
// other updates wait for the next run, and the run ends with exit code 1 and its report. The next
// run installs the rest.
TEST_F(Faults, CtrlCDuringAnInstallationEndsTheRunWithItsRecord) {
  if (!interruptionReachesThePrograms()) {
    GTEST_SKIP() << "the test program cannot send the program a Ctrl+C here";
  }
  for (int counter = 1; counter <= 3; ++counter) {
    issue("u" + std::to_string(counter) + ".v2c", {"--counter", std::to_string(counter)});
  }
  ProcessOptions options;
  options.environment = {{"SIMKEY_INTERRUPT_AFTER_UPDATE", "1"}};
  options.timeoutSeconds = hangTimeoutSeconds;

  const ProcessResult interrupted = run(options);

  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  const std::string report =
      u8"Работа программы прервана; остальные файлы обновления не устанавливались.\n"
      u8"Запустите программу снова, чтобы установить их.\n";
  EXPECT_EQ(interrupted.exitCode, 1);
  EXPECT_EQ(interrupted.out, consoleBytes(consoleStart(interrupted) + installed("u1.v2c") +
                                          recordLine() + endedBy(report)));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + installed("u1.v2c") + recordLine() + report + "\r\n"}));
  EXPECT_EQ(onlySnapshot(), state);

  fs::remove_all(app_ / "C2V");
  const ProcessResult next = run({});
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_EQ(next.out, consoleBytes(consoleStart(next) +
                                   refused("u1.v2c", "Update was already installed") +
                                   installed("u2.v2c") + installed("u3.v2c") + recordLine()));
  EXPECT_NE(keyState().find("<update_counter>3<"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), keyState());
}

// A key pulled out of its port after the first of three sequential installations (the simulated
// key's test switch: every call after it finds no key). The second installation is refused for
// want of the key, the third is not tried, and the key does not answer the last question: the run
// ends naming the file that holds the state the key last confirmed and what to do.
TEST_F(Faults, KeyPulledOutDuringTheRunEndsItWithTheRecordOfItsLastConfirmedState) {
  for (int counter = 1; counter <= 3; ++counter) {
    issue("u" + std::to_string(counter) + ".v2c", {"--counter", std::to_string(counter)});
  }
  ProcessOptions options;
  options.environment = {{"SIMKEY_VANISH_AFTER_UPDATE", "1"}};

  const ProcessResult result = run(options);

  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  const std::vector<std::string> names = snapshotNames();
  ASSERT_EQ(names.size(), 1u);
  const std::string failure =
      u8"Ошибка чтения данных с ключа -HASP Key not found\n"
      u8"Неизвестно, установилось ли обновление\nиз файла \"u2.v2c\".\n"
      u8"Последнее подтверждённое ключом состояние записано в файл\n\"" +
      c2vPath(names[0]) +
      u8"\".\nПроверьте, что ключ подключён, и запустите программу снова:\n"
      u8"она запишет текущее состояние ключа.\n";
  const std::string lines = installed("u1.v2c") + refused("u2.v2c", "HASP Key not found");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + endedBy(failure)));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + failure + "\r\n"}));
  EXPECT_EQ(readBytes(app_ / "C2V" / names[0]), state);
}

// Ctrl+C during the installation of the only update for the key, with files for another key and a
// broken one after it: nothing was left for this key, so the run ends as one that went through
// every file, its exit code that of a run that reached its end, with a line that the request came
// and that every update for the key is installed.
TEST_F(Faults, CtrlCWhenOnlyOtherKeysFilesAreLeftEndsTheRunAsOneThatReachedItsEnd) {
  if (!interruptionReachesThePrograms()) {
    GTEST_SKIP() << "the test program cannot send the program a Ctrl+C here";
  }
  issue("u1.v2c");
  const fs::path otherKey = scratch_ / "other.xml";
  simkey({"create", otherKey.string(), "--id", "987654321"});
  issue("u2.v2c", {}, otherKey);
  writeBytes(app_ / "V2C" / "u3.v2c", "<hasp_info><haspscope>");
  ProcessOptions options;
  options.environment = {{"SIMKEY_INTERRUPT_AFTER_UPDATE", "1"}};
  options.timeoutSeconds = hangTimeoutSeconds;

  const ProcessResult result = run(options);

  const std::string stop =
      u8" Работа программы прервана; все файлы обновления для ключа установлены.\n";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + installed("u1.v2c") + stop + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + installed("u1.v2c") + stop + recordLine()}));
  EXPECT_EQ(onlySnapshot(), keyState());
}

// The same key is back for the last question (the switch brings it back after one call): its
// state is recorded as usual, and the run says that the installation was cut off and that the
// files after it wait for the next run.
TEST_F(Faults, KeyPulledOutAndPutBackHasItsStateRecorded) {
  for (int counter = 1; counter <= 3; ++counter) {
    issue("u" + std::to_string(counter) + ".v2c", {"--counter", std::to_string(counter)});
  }
  ProcessOptions options;
  options.environment = {{"SIMKEY_VANISH_AFTER_UPDATE", "1"}, {"SIMKEY_VANISH_FOR_CALLS", "1"}};

  const ProcessResult result = run(options);

  const std::string failure =
      u8"Связь с ключом прерывалась во время установки\nиз файла \"u2.v2c\".\n"
      u8"Остальные файлы обновления не устанавливались.\n"
      u8"Запустите программу снова: она установит то, что не установилось.\n";
  const std::string lines =
      installed("u1.v2c") + refused("u2.v2c", "HASP Key not found") + recordLine();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + endedBy(failure)));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + failure + "\r\n"}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);

  const ProcessResult next = run();
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_NE(keyState().find("<update_counter>3<"), std::string::npos);
}

// The key goes away during the last installation and is back for the question: the run ends as
// on any other file, its state recorded, exit code 1, saying which installation was cut off and
// that the next run installs what did not go in. Nothing else was left, so no line says that
// other files were.
TEST_F(Faults, KeyPulledOutDuringTheLastFileAndPutBackEndsTheRunAsOnAnyOther) {
  issue("u1.v2c", {"--counter", "1"});
  issue("u2.v2c", {"--counter", "2"});
  ProcessOptions options;
  options.environment = {{"SIMKEY_VANISH_AFTER_UPDATE", "1"}, {"SIMKEY_VANISH_FOR_CALLS", "1"}};

  const ProcessResult result = run(options);

  const std::string failure =
      u8"Связь с ключом прерывалась во время установки\nиз файла \"u2.v2c\".\n"
      u8"Запустите программу снова: она установит то, что не установилось.\n";
  const std::string lines =
      installed("u1.v2c") + refused("u2.v2c", "HASP Key not found") + recordLine();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + endedBy(failure)));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + failure + "\r\n"}));
  EXPECT_EQ(onlySnapshot(), keyState());
}

// Another key answers in the place of the run's key: the key goes away after the first of two
// updates, and when it answers again its key file is another key's (the simulated key's switch
// swaps the key file after the third call: the two information requests at the start and the
// first installation). The
// second installation is refused, and the state that the other key gives when the run asks again
// is never recorded under this key's C2V name: the run ends as with a key that did not answer,
// naming the record of this key's state after the first update and saying which key answered.
TEST_F(Faults, AnotherKeyThatAnswersInThePlaceOfTheKeyIsNeverRecordedAsIt) {
  issue("u1.v2c", {"--counter", "1"});
  issue("u2.v2c", {"--counter", "2"});
  const fs::path otherKey = scratch_ / "other.xml";
  simkey({"create", otherKey.string(), "--id", "555000111"});
  const std::string otherState = simkey({"show", otherKey.string()});
  ProcessOptions options;
  options.environment = {{"SIMKEY_VANISH_AFTER_UPDATE", "1"},
                         {"SIMKEY_VANISH_FOR_CALLS", "1"},
                         {"SIMKEY_SWAP_AFTER_CALLS", "3"},
                         {"SIMKEY_SWAP_KEY_FILE", otherKey.string()}};

  const ProcessResult result = run(options);

  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  const std::vector<std::string> names = snapshotNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(readBytes(app_ / "C2V" / names[0]), state);
  const std::string failure =
      u8"На запрос состояния ответил другой ключ (id=555000111).\n"
      u8"Неизвестно, установилось ли обновление\nиз файла \"u2.v2c\".\n"
      u8"Последнее подтверждённое ключом состояние записано в файл\n\"" +
      c2vPath(names[0]) +
      u8"\".\nПодключите только ключ с id=123456789\n"
      u8"и запустите программу снова: она запишет текущее состояние ключа.\n";
  const std::string lines = installed("u1.v2c") + refused("u2.v2c", "HASP Key not found");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + endedBy(failure)));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + failure + "\r\n"}));
  EXPECT_EQ(simkey({"show", otherKey.string()}), otherState);
}

// Another key takes the key's place after the first installation (the switch swaps the key file
// after the third call: the two information requests at the start, and one installation). It refuses this key's
// next update as an update for a key it is not ("Key with specified ID was not found"), and the
// run asks at once which key is there: the refused file gets no advice to turn to the vendor, who
// issued it rightly, nothing more is tried, and the run ends as it ends for another key, its last
// record this key's state after the first update.
TEST_F(Faults, AnotherKeyThatRefusesTheKeysUpdateEndsTheRunAsForAnotherKey) {
  issue("u1.v2c", {"--counter", "1"});
  issue("u2.v2c", {"--counter", "2"});
  issue("u3.v2c", {"--counter", "3"});
  const fs::path otherKey = scratch_ / "other.xml";
  simkey({"create", otherKey.string(), "--id", "555000111"});
  const std::string otherState = simkey({"show", otherKey.string()});
  ProcessOptions options;
  options.environment = {{"SIMKEY_SWAP_AFTER_CALLS", "3"},
                         {"SIMKEY_SWAP_KEY_FILE", otherKey.string()}};

  const ProcessResult result = run(options);

  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  const std::vector<std::string> names = snapshotNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(readBytes(app_ / "C2V" / names[0]), state);
  const std::string failure =
      u8"На запрос состояния ответил другой ключ (id=555000111).\n"
      u8"Последнее подтверждённое ключом состояние записано в файл\n\"" +
      c2vPath(names[0]) +
      u8"\".\nПодключите только ключ с id=123456789\n"
      u8"и запустите программу снова: она запишет текущее состояние ключа.\n";
  const std::string lines =
      installed("u1.v2c") + failureLine("u2.v2c", "Key with specified ID was not found");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + endedBy(failure)));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + failure + "\r\n"}));
  EXPECT_EQ(simkey({"show", otherKey.string()}), otherState);
}

// An update file that the user may not read, before one that needs it: run as an ordinary user
// (root reads every file). The unreadable file gets its failure line with what the system said
// and what to do, and the next file's advice points at the files above that were not installed
// rather than only at the vendor. Nothing is installed; the run reaches its end.
TEST_F(Faults, UpdateFileThatCannotBeReadIsReportedAndTheNextFilesAdviceStaysTrue) {
  if (!ordinaryUserSupported()) GTEST_SKIP() << "no ordinary user to run the program as here";
  issue("u1.v2c", {"--counter", "1"});
  issue("u2.v2c", {"--counter", "2"});
  const std::string stateBefore = keyState();
  // The ordinary user may use everything else: the program's folder, the key and its folder.
  for (const fs::path& folder : {scratch_.root(), app_, app_ / "V2C"}) {
    fs::permissions(folder, fs::perms::all);
  }
  fs::permissions(app_ / "V2C" / "u2.v2c", fs::perms::all);
  fs::permissions(keyFile_, fs::perms::all);
  fs::permissions(app_ / "V2C" / "u1.v2c", fs::perms::none);
  ProcessOptions options;
  options.asOrdinaryUser = true;

  const ProcessResult result = run(options);
  fs::permissions(app_ / "V2C" / "u1.v2c", fs::perms::owner_all);

  const std::string lines =
      failureLine("u1.v2c", u8"Не удалось прочитать файл: нет доступа (EACCES)") +
      u8"   Дайте права на чтение этого файла и запустите программу снова.\n" +
      failureLine("u2.v2c", "Another update must be installed first") +
      u8"   Сначала установите предыдущее обновление. Если оно среди файлов выше,\n"
      u8"   которые не установились, устраните причину и запустите программу снова;\n"
      u8"   иначе запросите его у поставщика.\n" +
      recordLine();
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines}));
  EXPECT_EQ(keyState(), stateBefore);
  EXPECT_EQ(onlySnapshot(), stateBefore);
}

// The record of an installation cannot be written after its room was taken: every write of it
// fails for an error of the medium (strace makes the third write at a position and every later
// one fail with EIO: the first record, the key's own key file, then the record after the
// installation and its second try; the room takes no write). The run stops naming the error and
// what helps with it, not a full disk; the record before the installation stands.
TEST_F(Faults, RecordThatTheDiskRefusesAfterItsRoomNamesTheError) {
  if (straceProgram().empty()) GTEST_SKIP() << "no strace here to make the system call fail";
  issue("u.v2c");
  const std::string stateBefore = keyState();
  ProcessOptions options;
  options.program = straceProgram();
  options.environment = tracedEnvironment();
  options.arguments = {"-f", "-qq", "-o", "/dev/null", "-e", "inject=pwrite64:error=EIO:when=3+",
                       program_.string()};

  const ProcessResult result = run(options);

  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  const std::vector<std::string> names = snapshotNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(readBytes(app_ / "C2V" / names[0]), stateBefore);
  const std::string failure =
      u8"Ошибка записи в файл C2V \"" + c2vPath(names[0]) +
      u8"\"\nПричина: ошибка ввода-вывода (EIO).\n"
      u8"Проверьте диск и запустите программу снова:\n"
      u8"она запишет текущее состояние ключа.\n";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + installed("u.v2c") + endedBy(failure)));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + installed("u.v2c") + failure + "\r\n"}));
}

// The log is opened and then takes no line: it has grown past the file-size limit, so every
// append fails (SIGXFSZ is ignored, so the write fails rather than ending the program), as with a
// disk full from the start. The console says once that the log takes no lines of this run, with
// the cause, and the run does its job all the same; the log stays as it was.
TEST_F(Faults, LogThatTakesNoLinesIsSaidOnceAndLeavesTheRunToDoItsJob) {
  if (!fileSizeLimitSupported()) GTEST_SKIP() << "no file-size limit for a process here";
  const std::string earlierLog(1200000, 'x');
  writeBytes(app_ / "keyfreshen.log", earlierLog);
  issue("u.v2c", {"--feature", "5"});
  ProcessOptions options;
  // Above the C2V file's room (twice a state of some hundred bytes and a mebibyte, KeyRecord::roomFor,
  // pinned in figures by the update pass's tests), below the log.
  options.fileSizeLimit = 1100000;

  const ProcessResult result = run(options);

  const std::string word = u8"Не удалось дописать журнал \"" + (app_ / "keyfreshen.log").string() +
                           u8"\".\nПричина: превышен допустимый размер файла (EFBIG).\n"
                           u8"Следующие сообщения этого запуска выводятся только на экран.\n";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + word + installed("u.v2c") + recordLine()));
  EXPECT_EQ(readBytes(app_ / "keyfreshen.log"), earlierLog);
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
}

// Something other than a plain file at the log's name: a FIFO would hold the opening until a
// reader came (and Ctrl+C could not end that wait), a device would take the lines where nobody
// reads them, a link would send them wherever whoever can write into the folder chose. The log is
// refused at once, as a log that cannot be opened, and the key is not asked.
TEST_F(Faults, LogThatIsNoPlainFileEndsTheRunAtOnce) {
  const struct {
    const char* what;
    bool (*make)(const fs::path& log);
    const char* type;  // how the report names what stands there
  } cases[] = {
      // An opening for appending that does not wait finds nobody reading the FIFO.
      {"a FIFO", [](const fs::path& log) { return makeFifo(log); }, "ENXIO"},
      // A link is never followed: whatever it leads to, the link itself is refused.
      {"a link to a FIFO",
       [](const fs::path& log) {
         return makeFifo(log.parent_path().parent_path() / "log-fifo") &&
                makeSymbolicLink("../log-fifo", log);
       },
       "ELOOP"},
      {"a link to a device",
       [](const fs::path& log) {
         return !fullDevicePath().empty() && makeSymbolicLink(fullDevicePath(), log);
       },
       "ELOOP"},
      {"a link to a plain file",
       [](const fs::path& log) {
         writeBytes(log.parent_path().parent_path() / "elsewhere.log", "");
         return makeSymbolicLink("../elsewhere.log", log);
       },
       "ELOOP"},
  };
  issue("u.v2c");
  const std::string stateBefore = keyState();
  const fs::path logPath = app_ / "keyfreshen.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.make(logPath)) GTEST_SKIP() << c.what << " cannot be made here";
    ProcessOptions options;
    options.timeoutSeconds = hangTimeoutSeconds;

    const ProcessResult result = run(options);

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out,
              consoleBytes(consoleStart(result) + u8"Не открыть на запись файл журнала  Файл=\"" +
                           logPath.string() + u8"\"\r\nПричина: это не обычный файл (" +
                           c.type + ").\n" + removeWhatStandsThere + "\n"));
    EXPECT_FALSE(fs::exists(app_ / "C2V"));
    EXPECT_EQ(keyState(), stateBefore);
    fs::remove(logPath);
  }
}

// A file server (Samba, the NFS server) holds a lease on the log: its opening, which never blocks
// (a FIFO might stand at the name), meets the lease at once. The run waits for it as for a held
// file, with the line on the console only (the log cannot take it), and goes on as soon as the
// lease is let go; past the bound (here a second, set for the test program) it ends before the
// key is asked, saying that the log is held rather than asking for rights.
TEST_F(Faults, LogUnderALeaseIsWaitedForAndPastTheBoundNamedAsHeld) {
  const fs::path logPath = app_ / "keyfreshen.log";
  writeBytes(logPath, "an earlier run\r\n");
  if (!holdLease(logPath)) GTEST_SKIP() << "no lease can be had here";
  issue("u.v2c");
  const std::string stateBefore = keyState();
  const std::string wait = u8" Файл \"" + logPath.string() +
                           u8"\" занят другой программой (например, антивирусом);\n ожидание не "
                           u8"более ";
  for (const bool letGo : {true, false}) {
    SCOPED_TRACE(letGo ? "let go during the wait" : "held past the bound");
    std::unique_ptr<ExclusiveHold> lease = holdLease(logPath);
    ASSERT_TRUE(lease);
    ProcessOptions options;
    options.timeoutSeconds = hangTimeoutSeconds;
    if (!letGo) options.environment = {{"KEYFRESHEN_HELD_FILE_WAIT_SECONDS", "1"}};
    OutputWatch watch;
    options.watch = &watch;
    ProcessResult result;
    std::thread running([&] { result = run(options); });
    EXPECT_TRUE(watch.waitFor(consoleBytes(wait), hangTimeoutSeconds));
    if (letGo) lease.reset();
    running.join();
    lease.reset();

    if (letGo) {
      const std::string state = keyState();
      EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + wait + u8"30 с.\n" +
                                         installed("u.v2c") + recordLine()));
      EXPECT_EQ(log().substr(0, 16), "an earlier run\r\n");
      EXPECT_TRUE(logIs(log().substr(16), {keyIdLine() + installed("u.v2c") + recordLine()}));
    } else {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.out,
                consoleBytes(consoleStart(result) + wait + u8"1 с.\n" +
                             u8"Не открыть на запись файл журнала  Файл=\"" + logPath.string() +
                             u8"\"\r\nПричина: файл занят другой программой (EAGAIN).\n"
                             u8"Ключ не изменялся.\n"
                             u8"Дождитесь, пока другая программа освободит файл, и запустите "
                             u8"программу снова.\n\n"));
      EXPECT_EQ(readBytes(logPath), "an earlier run\r\n");
      EXPECT_EQ(keyState(), stateBefore);
    }
    // The next case starts from the key as it was.
    simkey({"create", keyFile_.string(), "--id", keyId, "--force"});
    fs::remove_all(app_ / "C2V");
    writeBytes(logPath, "an earlier run\r\n");
  }
}

// The log or the lock file beside the program meets an error of the disk or of a network share
// (strace makes the opening of that one path fail with EIO, as a FUSE client of a share does:
// smbnetfs for the log's opening for appending, rclone for the lock file's exclusive creation).
// The run ends before the key is asked, names the error, and points at the disk or the share, or
// a local disk: rights, which would mend nothing there, are not asked for. Only the first opening
// of the log fails, so the report reaches it all the same; a run without its lock leaves the log
// alone.
TEST_F(Faults, LogOrLockFileThatTheDiskFailsEndsTheRunNamingTheErrorNotRights) {
  if (straceProgram().empty()) GTEST_SKIP() << "no strace here to make the system call fail";
  issue("u.v2c");
  const std::string stateBefore = keyState();
  const fs::path logPath = app_ / "keyfreshen.log";
  const fs::path lockPath = app_ / "keyfreshen.lock";
  const std::string cause = u8"Причина: ошибка ввода-вывода (EIO).\n";
  const struct {
    const char* what;
    fs::path failing;
    const char* when;    // which opening of that path fails
    bool lockFileThere;  // else it is created anew
    std::string report;  // as the log takes it; the console adds an end of line
    bool logged;
  } cases[] = {
      // A log that could not be opened is not tried again for the report.
      {"the log's opening for appending", logPath, "1", true,
       u8"Не открыть на запись файл журнала  Файл=\"" + logPath.string() + u8"\"\r\n" + cause +
           checkTheShareAdvice,
       false},
      {"the lock file's opening", lockPath, "1", true,
       u8"Не удалось заблокировать файл \"" + lockPath.string() + u8"\".\n" + cause +
           checkTheShareAdvice + "\r\n",
       false},
      {"the lock file's exclusive creation", lockPath, "2", false,
       u8"Не удалось заблокировать файл \"" + lockPath.string() + u8"\".\n" + cause +
           checkTheShareAdvice + "\r\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(logPath);
    fs::remove(lockPath);
    if (c.lockFileThere) writeBytes(lockPath, "");
    ProcessOptions options;
    options.program = straceProgram();
    options.environment = tracedEnvironment();
    options.arguments = {"-f", "-qq", "-o", "/dev/null", "-P", c.failing.string(),
                         "-e", std::string("inject=openat:error=EIO:when=") + c.when,
                         program_.string()};

    const ProcessResult result = run(options);

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + c.report + "\n"));
    if (c.logged) {
      EXPECT_EQ(log(), logLines(c.report));
    } else {
      EXPECT_FALSE(fs::exists(logPath));
    }
    EXPECT_FALSE(fs::exists(app_ / "C2V"));
    EXPECT_EQ(keyState(), stateBefore);
  }
}

// The room for the record that follows an installation cannot be made for an error of the disk
// (strace makes fallocate fail with EIO): the run stops before that installation and names the
// error, rather than asking for space that is there.
TEST_F(Faults, RoomThatTheDiskRefusesNamesTheError) {
  if (straceProgram().empty()) GTEST_SKIP() << "no strace here to make the system call fail";
  issue("u.v2c");
  const std::string stateBefore = keyState();
  ProcessOptions options;
  options.program = straceProgram();
  options.environment = tracedEnvironment();
  options.arguments = {"-f", "-qq", "-o", "/dev/null", "-e", "inject=fallocate:error=EIO",
                       program_.string()};

  const ProcessResult result = run(options);

  const std::vector<std::string> names = snapshotNames();
  ASSERT_EQ(names.size(), 1u);
  const std::string failure =
      u8"Не удалось выделить место для следующей записи состояния ключа в файл C2V\n\"" + c2vPath(names[0]) +
      u8"\".\nПричина: ошибка ввода-вывода (EIO).\n"
      u8"Файл \"u.v2c\" не устанавливался.\n"
      u8"Проверьте диск и запустите программу снова.\n";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + recordLine() + endedBy(failure)));
  EXPECT_EQ(keyState(), stateBefore);
  EXPECT_EQ(readBytes(app_ / "C2V" / names[0]), stateBefore);
}

// The listing of "V2C" fails for an error of the medium (strace makes getdents64, which reads a
// folder's entries, fail with EIO: its first call, or its second, after a first that delivered
// some of a folder too large for one): an update for the key lies in "V2C", and the run must not
// say that there is none. It ends before any file is tried, the key untouched, with the folder,
// the error and what helps; "C2V" holds nothing (the key holds its state, and the temporary file
// of the record goes).
TEST_F(Faults, ListingOfTheUpdateFolderThatTheDiskCutsEndsTheRunWithTheKeyUntouched) {
  if (straceProgram().empty()) GTEST_SKIP() << "no strace here to make the system call fail";
  const struct {
    const char* what;
    const char* injection;
    int otherFiles;
  } cases[] = {
      {"at the first reading", "inject=getdents64:error=EIO:when=1", 0},
      // 400 names of 200 characters take some 90 KB of entries: glibc reads 32 KB a call.
      {"part way", "inject=getdents64:error=EIO:when=2", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(app_ / "V2C");
    fs::remove_all(app_ / "C2V");
    fs::remove(app_ / "keyfreshen.log");
    issue("u.v2c");
    for (int i = 0; i < c.otherFiles; ++i) {
      const std::string number = std::to_string(1000 + i).substr(1);
      writeBytes(app_ / "V2C" / ("note-" + number + "-" + std::string(185, 'x') + ".txt"),
                 "not an update");
    }
    const std::string keyFileBefore = readBytes(keyFile_);
    ProcessOptions options;
    options.program = straceProgram();
    options.environment = tracedEnvironment();
    // Only the readings of "V2C" count: the run lists other folders of its own too.
    options.arguments = {"-f", "-qq", "-o", "/dev/null", "-P", (app_ / "V2C").string(), "-e",
                         c.injection, program_.string()};

    const ProcessResult result = run(options);

    const std::string failure = u8"Не удалось прочитать папку \"" + (app_ / "V2C").string() +
                                u8"\".\nПричина: ошибка ввода-вывода (EIO).\n"
                                u8"Ключ не изменялся.\n"
                                u8"Проверьте диск или сетевую папку и запустите программу снова.\n";
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + endedBy(failure)));
    EXPECT_TRUE(logIs(log(), {keyIdLine() + failure + "\r\n"}));
    EXPECT_EQ(readBytes(keyFile_), keyFileBefore);
    EXPECT_TRUE(fs::is_empty(app_ / "C2V"));
    EXPECT_TRUE(temporaryKeyFiles().empty());
  }
}

// Entries of "V2C" that are listed (they are no directories) but cannot be loaded as a file. A
// FIFO would hold a reader until a writer came; none comes: it holds no update and is passed over
// without a word. A link that leads to no file may stand for an update file that is not where it
// should be: it gets a failure line with what the system said and what to do.
struct UnloadableEntry {
  const char* what;
  // Makes the entry at `path`, beside the other files of "V2C"; false where it cannot be made.
  bool (*make)(const fs::path& path);
  // The reason after the failure line's hyphen and the line after it; null: passed over.
  const char* reason;
  const char* advice;
};

const UnloadableEntry unloadableEntries[] = {
    {"fifo", [](const fs::path& path) { return makeFifo(path); }, nullptr, nullptr},
    {"link to a fifo",
     [](const fs::path& path) {
       return makeFifo(path.parent_path().parent_path() / "fifo") &&
              makeSymbolicLink("../fifo", path);
     },
     nullptr, nullptr},
    {"dangling link", [](const fs::path& path) { return makeSymbolicLink("vanished.v2c", path); },
     u8"Не удалось прочитать файл: файл не найден (ENOENT)",
     u8"   Проверьте, что файл на месте, и запустите программу снова.\n"},
    {"link to itself",
     [](const fs::path& path) { return makeSymbolicLink(path.filename().string(), path); },
     u8"Не удалось прочитать файл: системная ошибка (ELOOP)",
     u8"   Проверьте этот файл и запустите программу снова.\n"},
};

void PrintTo(const UnloadableEntry& entry, std::ostream* out) { *out << entry.what; }

class UnloadableUpdateFile : public Faults, public testing::WithParamInterface<UnloadableEntry> {};

TEST_P(UnloadableUpdateFile, IsPassedOverOrReportedAndTheRunGoesOn) {
  fs::create_directories(app_ / "V2C");
  if (!GetParam().make(app_ / "V2C" / "entry.v2c")) {
    GTEST_SKIP() << "a " << GetParam().what << " cannot be made here";
  }
  issue("u.v2c", {"--feature", "5"});
  ProcessOptions options;
  options.timeoutSeconds = hangTimeoutSeconds;

  const ProcessResult result = run(options);

  // A file that cannot be read may be an update for the key: the run says that one was left.
  EXPECT_EQ(result.exitCode, GetParam().reason == nullptr ? 0 : 2);
  const std::string entry = GetParam().reason == nullptr
                                ? ""
                                : failureLine("entry.v2c", GetParam().reason) + GetParam().advice;
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + entry + installed("u.v2c") + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + entry + installed("u.v2c") + recordLine()}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
  EXPECT_TRUE(fs::exists(fs::symlink_status(app_ / "V2C" / "entry.v2c")));
}

INSTANTIATE_TEST_SUITE_P(Faults, UnloadableUpdateFile, testing::ValuesIn(unloadableEntries),
                         [](const testing::TestParamInfo<UnloadableEntry>& info) {
                           std::string name = info.param.what;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// True once the file `trace`, which strace writes, holds `text`; false when it has not after
// `timeoutSeconds`.
bool traceShows(const fs::path& trace, const std::string& text, int timeoutSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (readBytes(trace).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Another program moves a FIFO in at an update file's name while the run is at that file: strace
// holds the run for three seconds at a system call on it, and the test moves the FIFO in when
// strace's trace shows the run there. Before the file's opening, the FIFO is what opens, without
// waiting for a writer, and it is passed over as no file; after the opening, the file that was
// opened is the one read and installed, and the FIFO is never opened. No writer to the FIFO ever
// comes: a run that waited for one would hang.
TEST_F(Faults, FifoMovedInAtAnUpdateFilesNameIsNeitherWaitedForNorRead) {
  if (straceProgram().empty()) GTEST_SKIP() << "no strace here to hold the run at a system call";
  const struct {
    const char* what;
    const char* injection;  // strace's, on the system calls that concern the update file
    const char* traced;     // what the trace shows once the run is held there
    bool installed;
  } cases[] = {
      {"before its opening", "inject=openat:delay_enter=3000000:when=1", "openat(", false},
      {"after its opening", "inject=%fstat:delay_enter=3000000:when=1", "fstat", true},
  };
  const fs::path entry = app_ / "V2C" / "entry.v2c";
  const fs::path fifo = scratch_ / "fifo";
  const fs::path trace = scratch_ / "trace";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    issue("entry.v2c", {"--feature", "4"});
    const std::string stateBefore = keyState();
    ASSERT_TRUE(makeFifo(fifo));
    writeBytes(trace, "");
    ProcessOptions options;
    options.program = straceProgram();
    options.environment = tracedEnvironment();
    options.arguments = {"-qq", "-o", trace.string(), "-P", entry.string(), "-e", c.injection,
                         program_.string()};
    options.timeoutSeconds = hangTimeoutSeconds;
    ProcessResult result;
    std::atomic<bool> ended{false};
    std::thread running([&] {
      result = run(options);
      ended = true;
    });
    const bool held = traceShows(trace, c.traced, hangTimeoutSeconds);
    fs::rename(fifo, entry);
    // A run that waits for a writer after all would wait for ever, and with it the reading of its
    // output, which it holds even once strace is ended at the timeout: past the timeout a writer
    // comes, so that the run ends, as a run that timed out, and no process outlives the test.
    const auto writerAt =
        std::chrono::steady_clock::now() + std::chrono::seconds(hangTimeoutSeconds + 5);
    while (!ended) {
      if (std::chrono::steady_clock::now() > writerAt) letFifoReaderGo(entry);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    running.join();

    EXPECT_TRUE(held) << readBytes(trace);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    const std::string lines = c.installed ? installed("entry.v2c") : noUpdatesLine();
    EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + recordLine()));
    EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + recordLine()}));
    const std::string state = keyState();
    if (c.installed) {
      EXPECT_NE(state.find("<feature id=\"4\" />"), std::string::npos);
    } else {
      EXPECT_EQ(state, stateBefore);
    }
    EXPECT_EQ(onlySnapshot(), state);
    // The next case starts from the key as it was.
    simkey({"create", keyFile_.string(), "--id", keyId, "--force"});
    fs::remove_all(app_ / "C2V");
    fs::remove(app_ / "keyfreshen.log");
    fs::remove(entry);
  }
}

// An update file that opens and then cannot be read, for an error of the medium (strace fails
// every read of it with EIO): it is not passed over as a file without an update, but named as not
// installed, with the error and what to do; the update after it installs.
TEST_F(Faults, UpdateFileWhoseReadTheMediumFailsIsReported) {
  if (straceProgram().empty()) GTEST_SKIP() << "no strace here to make the system call fail";
  issue("u.v2c", {"--feature", "4"});
  issue("w.v2c", {"--feature", "5"});
  ProcessOptions options;
  options.program = straceProgram();
  options.environment = tracedEnvironment();
  options.arguments = {"-qq", "-o", "/dev/null", "-P", (app_ / "V2C" / "u.v2c").string(),
                       "-e", "inject=read:error=EIO", program_.string()};

  const ProcessResult result = run(options);

  const std::string lines =
      failureLine("u.v2c", u8"Не удалось прочитать файл: ошибка ввода-вывода (EIO)") +
      u8"   Проверьте диск и запустите программу снова.\n" + installed("w.v2c") + recordLine();
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<feature id=\"5\" />"), std::string::npos);
  EXPECT_EQ(state.find("<feature id=\"4\" />"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
}

// An update file that another program holds open without sharing cannot be read: the run waits
// for it up to the bound (here a second, set for the test program), with a line that says so, and
// then reports it as not installed, with what to do; another update for the key installs.
TEST_F(Faults, UpdateFileHeldByAnotherProgramPastTheBoundIsReported) {
  issue("held.v2c", {"--feature", "4"});
  issue("u.v2c", {"--feature", "5"});
  const std::unique_ptr<ExclusiveHold> hold = holdExclusively(app_ / "V2C" / "held.v2c");
  if (!hold) GTEST_SKIP() << "any process can open a file that another holds here";
  ProcessOptions options;
  options.environment = {{"KEYFRESHEN_HELD_FILE_WAIT_SECONDS", "1"}};

  const ProcessResult result = run(options);

  EXPECT_EQ(result.exitCode, 2);
  const std::string wait = u8" Файл \"" + (app_ / "V2C" / "held.v2c").string() +
                           u8"\" занят другой программой (например, антивирусом);\n ожидание не "
                           u8"более 1 с.\n";
  const std::string held =
      failureLine("held.v2c", u8"Не удалось прочитать файл: файл занят другой программой (32)") +
      u8"   Дождитесь, пока другая программа освободит файл, и запустите\n"
      u8"   программу снова.\n";
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + wait + held + installed("u.v2c") +
                                     recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + wait + held + installed("u.v2c") + recordLine()}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<feature id=\"5\" />"), std::string::npos);
  EXPECT_EQ(state.find("<feature id=\"4\" />"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
}

// A key file that is not a whole key file: the key answers that its storage holds garbage, the
// run ends before any update, and the key file is left exactly as it was.
TEST_F(Faults, DamagedKeyFileEndsTheRunAndIsLeftAsItWas) {
  issue("u.v2c");
  const std::string whole = readBytes(keyFile_);
  const struct {
    const char* what;
    std::string bytes;  // the key file's content
  } cases[] = {
      {"empty", std::string()},
      {"cut in the middle", whole.substr(0, whole.size() / 2)},
      {"cut before its last bytes", whole.substr(0, whole.size() - 4)},
      {"garbage", std::string("\x00\xff<simulated_key", 16)},
  };
  const std::string failure = std::string(u8"Ошибка чтения данных с ключа -") + storageGarbage +
                              "\n" + keyUntouchedCheckTheKey;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(app_ / "keyfreshen.log");
    writeBytes(keyFile_, c.bytes);

    const ProcessResult result = run();

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + endedBy(failure)));
    EXPECT_TRUE(logIs(log(), {failure + "\r\n"}));
    EXPECT_EQ(readBytes(keyFile_), c.bytes);
    EXPECT_TRUE(temporaryKeyFiles().empty());
    EXPECT_TRUE(snapshotNames().empty());
  }
}

// A folder where the key file should be holds no key either; it stays a folder.
TEST_F(Faults, KeyFolderInPlaceOfTheKeyFileEndsTheRun) {
  fs::remove(keyFile_);
  fs::create_directory(keyFile_);
  const std::string failure = std::string(u8"Ошибка чтения данных с ключа -") + storageGarbage +
                              "\n" + keyUntouchedCheckTheKey;

  const ProcessResult result = run();

  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + endedBy(failure)));
  EXPECT_TRUE(logIs(log(), {failure + "\r\n"}));
  EXPECT_TRUE(fs::is_directory(keyFile_));
  EXPECT_TRUE(snapshotNames().empty());
}

// The key writes its new state beside the key file and renames it over the old one. When the
// key file is held open by a program that does not let it be replaced, the key refuses the
// update and its file keeps every byte. (On POSIX an open file is no obstacle; the file-size
// limit above makes the replacement fail there.)
TEST_F(Faults, KeyFileThatCannotBeReplacedRefusesTheUpdateAndKeepsItsBytes) {
  issue("u.v2c", {"--feature", "5"});
  const std::string keyFileBefore = readBytes(keyFile_);
  const std::string stateBefore = keyState();
  const std::unique_ptr<ExclusiveHold> hold = holdAgainstReplacement(keyFile_);
  if (!hold) GTEST_SKIP() << "an open file can be replaced here";

  const ProcessResult result = run();

  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + refused("u.v2c", storageWriteFailed) +
                         recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + refused("u.v2c", storageWriteFailed) + recordLine()}));
  EXPECT_EQ(readBytes(keyFile_), keyFileBefore);
  EXPECT_TRUE(temporaryKeyFiles().empty());
  EXPECT_EQ(keyState(), stateBefore);
  EXPECT_EQ(onlySnapshot(), stateBefore);
}

// Writes `size` bytes of filler text to `out`, in blocks, so that the test never holds it whole.
void writeFiller(std::ofstream& out, std::uint64_t size) {
  const std::string block(1 << 20, 'x');
  for (std::uint64_t left = size; left > 0;) {
    const std::uint64_t count = std::min<std::uint64_t>(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(count));
    left -= count;
  }
}

// 10,000 entries in "V2C", nearly all of them updates for another key or no XML at all: the run
// goes through them and reports the two for this key.
TEST_F(Faults, RunThroughTenThousandEntriesInV2cCompletes) {
  const fs::path v2c = app_ / "V2C";
  const fs::path otherKey = scratch_ / "other.xml";
  simkey({"create", otherKey.string(), "--id", "987654321"});
  issue("u.v2c", {"--feature", "9"});
  issue("stale.v2c", {"--counter", "0"});
  issue("foreign-0.v2c", {}, otherKey);
  const std::string foreign = readBytes(v2c / "foreign-0.v2c");
  for (int i = 0; i < 4999; ++i) {
    if (i > 0) writeBytes(v2c / ("foreign-" + std::to_string(i) + ".v2c"), foreign);
    writeBytes(v2c / ("note-" + std::to_string(i) + ".txt"), "not an update " + std::to_string(i));
  }
  ASSERT_EQ(std::distance(fs::directory_iterator(v2c), fs::directory_iterator()), 10000);

  const ProcessResult result = run();

  EXPECT_EQ(result.exitCode, 0);
  // The files are tried in the order of their names: "stale.v2c" comes before "u.v2c", after
  // every "foreign-" and "note-" entry.
  const std::string lines =
      refused("stale.v2c", "Update was already installed") + installed("u.v2c");
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + recordLine()}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  EXPECT_NE(state.find("<feature id=\"9\" />"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
}

// Feeds the same filler text to a digest, in blocks as well.
void digestFiller(TextDigest& digest, std::uint64_t size) {
  const std::string block(1 << 20, 'x');
  for (std::uint64_t left = size; left > 0;) {
    const std::uint64_t count = std::min<std::uint64_t>(left, block.size());
    digest.add(block.data(), static_cast<std::size_t>(count));
    left -= count;
  }
}

// An update of 200 MB for this key: an element of filler text, which the update's tag does not
// cover, makes it large, and the key receives the whole document as the program re-serialises
// it. The simulated key records the length and digest of each install text it receives; the test
// makes them of the text it expects.
TEST_F(Faults, UpdateOf200MbIsInstalled) {
  issue("big.v2c", {"--feature", "9"});
  const fs::path big = app_ / "V2C" / "big.v2c";
  const std::string issued = readBytes(big);
  const std::size_t end = issued.rfind("</hasp_info>");
  ASSERT_NE(end, std::string::npos);
  const std::vector<std::string> tag = firstMatchGroups(issued, "tag=\"[0-9a-f]{16}\"");
  ASSERT_FALSE(tag.empty()) << issued;
  const std::uint64_t fillerSize = 200ull << 20;
  {
    std::ofstream out(big, std::ios::binary | std::ios::trunc);
    out << issued.substr(0, end) << "  <filler>";
    writeFiller(out, fillerSize);
    out << "</filler>\n" << issued.substr(end);
    ASSERT_TRUE(out.good());
  }
  ASSERT_GT(fs::file_size(big), fillerSize);
  // The file's declaration and its indentation by blanks do not reach the key: one tab per
  // level, and the filler on one line.
  TextDigest installText;
  installText.add("<?xml version=\"1.0\"?>\n"
                  "<hasp_info>\n"
                  "\t<haspscope>\n"
                  "\t\t<vendor>\n"
                  "\t\t\t<hasp id=\"123456789\">\n"
                  "\t\t\t\t<update counter=\"1\" acknowledge=\"yes\" " + tag[0] + ">\n"
                  "\t\t\t\t\t<feature id=\"9\" />\n"
                  "\t\t\t\t</update>\n"
                  "\t\t\t</hasp>\n"
                  "\t\t</vendor>\n"
                  "\t</haspscope>\n"
                  "\t<filler>");
  digestFiller(installText, fillerSize);
  installText.add("</filler>\n"
                  "</hasp_info>\n");
  const fs::path digests = scratch_ / "received-updates";
  ProcessOptions options;
  options.environment.emplace_back(updateDigestsVariable, digests.string());

  const ProcessResult result = run(options);

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(readBytes(digests), installText.line());
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + installed("big.v2c") + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + installed("big.v2c") + recordLine()}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>1<"), std::string::npos);
  EXPECT_NE(state.find("<feature id=\"9\" />"), std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
}

}  // namespace
