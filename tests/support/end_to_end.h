// Test support for the end-to-end suites: a fixture with the built keyfreshen in a temporary
// folder and a simulated key attached, and helpers that spell out the exact bytes a run shows on
// the console and stores in its log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/patterns.h"
#include "support/process.h"
#include "support/test_folder.h"

// True in the Windows build, whose tests run under wine.
inline bool isWindowsBuild() { return std::filesystem::path::preferred_separator == '\\'; }

// A program under test: the environment variable of that name, else the build's own path.
std::string programPath(const char* variable, const char* built);

// UTF-8 text as Windows-1251: ASCII, the Russian alphabet, "№" and "—", which is all the tests
// use.
std::string toWindows1251(const std::string& utf8);

// What every run prints before it opens its log, with the build date it shows.
std::string bannerText(const std::string& buildDate);

std::string logNameLine(const std::filesystem::path& log);

// The build date as the banner shows it ("DD.MM.YYYY "), taken from the output; the tests of
// the date's own formatting are unit tests.
std::string shownBuildDate(const std::string& consoleOutput);

// One run's part of the log begins with an empty line (the CR LF of the header format, stored
// as CR CR LF in text mode) and the date and time.
extern const std::string logHeaderPattern;

inline constexpr char keyId[] = "123456789";

// The key id line that every run which reads the key writes first into its log, in UTF-8, for
// the key id `id`; keyIdStart without its end of line.
std::string keyIdStart(const std::string& id = keyId);
std::string keyIdLine(const std::string& id = keyId);

// The report lines of an installation, in UTF-8: the line of one that the key took; the line of
// one that failed for `reason` (a status text of the key, or the program's own reason), and the
// line after it that says what to do (none for a key that went away).
std::string installed(const std::string& file);
std::string refused(const std::string& file, const std::string& reason);
// The failure line alone, for a reason whose line after it the test gives.
std::string failureLine(const std::string& file, const std::string& reason);

// The lines that follow a failure and say what to do, in UTF-8.
inline constexpr char keyUntouchedCheckTheKey[] =
    u8"Ключ не изменялся.\nПроверьте, что ключ подключён, и запустите программу снова.\n";
inline constexpr char keyUntouchedTellTheVendor[] =
    u8"Ключ не изменялся.\nСообщите об ошибке поставщику ключа и приложите файл журнала.\n";
// After the line of cause of a log or a lock file that cannot be used: what stands at its name is
// no plain file; the system refused access; the disk or the share failed.
inline constexpr char removeWhatStandsThere[] =
    u8"Ключ не изменялся.\nУдалите то, что лежит на месте этого файла, и запустите программу "
    u8"снова.\n";
inline constexpr char logRightsAdvice[] =
    u8"Ключ не изменялся.\nДайте права на запись в папку программы и в этот файл и запустите\n"
    u8"программу снова.\n";
inline constexpr char checkTheShareAdvice[] =
    u8"Ключ не изменялся.\nПроверьте диск или сетевую папку либо запустите программу из папки\n"
    u8"на локальном диске.\n";
inline constexpr char c2vPlaceAdvice[] =
    u8"Ключ не изменялся.\nПроверьте, что \"C2V\" является папкой, доступной для записи, и "
    u8"запустите\nпрограмму снова.\n";
// The lines after the first of the failure of a run that found a plain file in the place of "C2V",
// which the program shows as `c2vPath`, in UTF-8.
inline std::string c2vIsAFileAdvice(const std::string& c2vPath) {
  return u8"Вместо папки \"C2V\" найден файл \"" + c2vPath +
         u8"\".\nКлюч не изменялся.\n"
         u8"Переименуйте или уберите этот файл и запустите программу снова.\n";
}
inline constexpr char keyIdUnusable[] =
    u8"Недопустимый id ключа: он не годится для имени файла C2V.\nКлюч не изменялся.\n"
    u8"Сообщите об ошибке поставщику ключа и приложите файл журнала.\n";

// The log's lines of one run after its header, from console-style UTF-8 to the Windows-1251
// and CR LF that the log holds.
std::string logLines(const std::string& utf8Lines);

// Matches a whole log: one header per run, each followed by the run's lines exactly.
::testing::AssertionResult logIs(const std::string& log, const std::vector<std::string>& runs);

// A folder with the program in it and a simulated key attached (SIMKEY_FILE) whose id is keyId.
class EndToEnd : public testing::Test {
 protected:
  void SetUp() override;

  // Runs the program in its own folder, started by its full path, with the key attached, unless
  // `options` says else. A run that does not end within the options' timeout (two minutes when
  // they name none) is killed and fails the test.
  ProcessResult run(ProcessOptions options = {});

  // Runs the simulated key's CLI; a failure fails the test.
  std::string simkey(const std::vector<std::string>& arguments);

  // For the next case of a table: a new key with the id `id` in the key file, and the program's
  // folder without "V2C", "C2V" and the log of the cases before.
  void startAfresh(const std::string& id = keyId);

  // Issues an update for the key in `forKey` into "V2C" under `name`.
  void issue(const std::string& name, std::vector<std::string> options = {},
             const std::filesystem::path& forKey = {});

  // The key's state as the key API reports it (the text a C2V file holds).
  std::string keyState();

  std::string log() const;

  // The C2V files the runs wrote, by name.
  std::vector<std::string> snapshotNames() const;

  // The content of the only C2V file, which must carry the key id and a time stamp in its name.
  std::string onlySnapshot() const;

  // The line, in UTF-8, with which a run names the C2V file that holds the key's state: the newest
  // one in "C2V" (by the time in its name), or the one named `name`.
  std::string recordLine(const std::string& name = "") const;

  // The line, in UTF-8, with which a run that found no update for the key `id` in "V2C" says so.
  std::string noUpdatesLine(const std::string& id = keyId) const;

  // What a run prints before the update pass speaks.
  std::string consoleStart(const ProcessResult& result) const;

  TestFolder scratch_;
  std::filesystem::path app_;
  std::filesystem::path program_;
  std::filesystem::path keyFile_ = scratch_ / "key.xml";
  std::string simkeyProgram_;
};
