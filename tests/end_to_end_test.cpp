// End-to-end tests: the built keyfreshen runs in a temporary folder as a user would start it,
// and the tests compare the exact bytes of its console output, its log and the files it makes.
// The same tests run natively and, for the Windows build, under wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/process.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// A program under test: the environment variable of that name, else the build's own path.
std::string programPath(const char* variable, const char* built) {
  const char* value = std::getenv(variable);
  return platformPath(value && *value ? value : built);
}

// UTF-8 text as Windows-1251: ASCII and the Russian alphabet, which is all the tests use.
std::string toWindows1251(const std::string& utf8) {
  std::string result;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80 || i + 1 == utf8.size()) {
      result += static_cast<char>(c);
      continue;
    }
    const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    if (code >= 0x410 && code <= 0x44F) {
      result += static_cast<char>(0xC0 + (code - 0x410));
    } else if (code == 0x401 || code == 0x451) {
      result += static_cast<char>(code == 0x401 ? 0xA8 : 0xB8);
    } else {
      result += '?';
    }
  }
  return result;
}

std::string escapedForRegex(const std::string& text) {
  static const std::string special = "\\^$.|?*+()[]{}";
  std::string result;
  for (const char c : text) {
    if (special.find(c) != std::string::npos) result += '\\';
    result += c;
  }
  return result;
}

// What every run prints before it opens its log, with the build date it shows.
std::string bannerText(const std::string& buildDate) {
  return u8" Утилита обновления ключа HASP Sentinel.\n"
         u8" Copyright (c) keyfreshen project\n"
         u8"\n"
         u8"версия 1.00 от " + buildDate + u8"\n"
         u8" Файлы обновления V2C должны располагаться в поддиректории \"V2C\",\n"
         u8" файлы снимка ключа C2V в поддиректории \"C2V\". \n";
}

std::string logNameLine(const fs::path& log) {
  return u8"---- Лог файл :\"" + log.string() + u8"\" \n";
}

// The build date as the banner shows it ("DD.MM.YYYY "), taken from the output; the tests of
// the date's own formatting are unit tests.
std::string shownBuildDate(const std::string& consoleOutput) {
  std::smatch match;
  static const std::regex date("[0-3][0-9]\\.[01][0-9]\\.20[0-9][0-9] ");
  return std::regex_search(consoleOutput, match, date) ? match.str() : "";
}

// One run's part of the log begins with an empty line (the CR LF of the header format, stored
// as CR CR LF in text mode) and the date and time.
const std::string logHeaderPattern =
    "\r\r\n<--- [0-3][0-9]\\.[01][0-9]\\.20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] --->\r\n";

const char keyId[] = "123456789";

// A folder with the program in it and a simulated key attached (SIMKEY_FILE) whose id is keyId.
class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    simkeyProgram_ = programPath("SIMKEY_PROGRAM", SIMKEY_PROGRAM);
    app_ = scratch_ / "app";
    fs::create_directories(app_);
    program_ = app_ / executableName("keyfreshen");
    fs::copy_file(programPath("KEYFRESHEN_PROGRAM", KEYFRESHEN_PROGRAM), program_);
    simkey({"create", keyFile_.string(), "--id", keyId});
  }

  // Runs the program in its own folder, started by its full path, with the key attached, unless
  // `options` says else.
  ProcessResult run(ProcessOptions options = {}) {
    options.program = options.program.empty() ? program_.string() : options.program;
    if (options.workingDirectory.empty()) options.workingDirectory = app_.string();
    options.environment.insert(options.environment.begin(),
                               {{"LC_ALL", "ru_RU.UTF-8"}, {"SIMKEY_FILE", keyFile_.string()}});
    return runProcess(options);
  }

  // Runs the simulated key's CLI; a failure fails the test.
  std::string simkey(const std::vector<std::string>& arguments) {
    ProcessOptions options;
    options.program = simkeyProgram_;
    options.arguments = arguments;
    const ProcessResult result = runProcess(options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
  }

  // Issues an update for the key in `forKey` into "V2C" under `name`.
  void issue(const std::string& name, std::vector<std::string> options = {},
             const fs::path& forKey = {}) {
    fs::create_directories(app_ / "V2C");
    std::vector<std::string> arguments = {"issue", (forKey.empty() ? keyFile_ : forKey).string(),
                                          (app_ / "V2C" / name).string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    simkey(arguments);
  }

  // The key's state as the key API reports it (the text a C2V file holds).
  std::string keyState() { return simkey({"show", keyFile_.string()}); }

  std::string log() const { return readBytes(app_ / "keyfreshen.log"); }

  // The C2V files the runs wrote, by name.
  std::vector<std::string> snapshotNames() const {
    std::vector<std::string> names;
    if (!fs::is_directory(app_ / "C2V")) return names;
    for (const auto& entry : fs::directory_iterator(app_ / "C2V")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // The content of the only C2V file, which must carry the key id and a time stamp in its name.
  std::string onlySnapshot() const {
    const std::vector<std::string> names = snapshotNames();
    EXPECT_EQ(names.size(), 1u);
    if (names.size() != 1) return "";
    static const std::regex stamped("^.*_[0-9]{6}-[0-2][0-9][0-5][0-9][0-5][0-9]\\.C2V$");
    EXPECT_TRUE(std::regex_match(names[0], stamped)) << names[0];
    return readBytes(app_ / "C2V" / names[0]);
  }

  // What a run prints before the update pass speaks.
  std::string consoleStart(const ProcessResult& result) const {
    return bannerText(shownBuildDate(result.out)) + logNameLine(app_ / "keyfreshen.log");
  }

  ScratchFolder scratch_;
  fs::path app_;
  fs::path program_;
  fs::path keyFile_ = scratch_ / "key.xml";
  std::string simkeyProgram_;
};

std::string installed(const std::string& file) {
  return u8" Прошло обновление из файла \"" + file + u8"\"\n";
}

std::string refused(const std::string& file, const std::string& statusText) {
  return u8" Ошибка при обновлении из файла \"" + file + u8"\" -" + statusText + "\n";
}

// The log's lines of one run after its header, from console-style UTF-8 to the Windows-1251
// and CR LF that the log holds.
std::string logLines(const std::string& utf8Lines) {
  std::string result;
  for (const char c : toWindows1251(utf8Lines)) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

// Matches a whole log: one header per run, each followed by the run's lines exactly.
::testing::AssertionResult logIs(const std::string& log, const std::vector<std::string>& runs) {
  std::string pattern;
  for (const std::string& lines : runs) pattern += logHeaderPattern + escapedForRegex(logLines(lines));
  if (std::regex_match(log, std::regex(pattern))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "log was:\n" << log;
}

TEST_F(EndToEnd, RunWithNothingToInstallStoresTheKeyStateAsItIs) {
  // Extra command-line words change nothing.
  ProcessOptions options;
  options.arguments = {"--help", "extra"};
  const std::string stateBefore = keyState();

  const ProcessResult result = run(options);

  ASSERT_FALSE(shownBuildDate(result.out).empty()) << result.out;
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result)));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n"}));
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
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + installed("update1.v2c")));
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" +
                            installed("update1.v2c")}));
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

// Entries of "V2C" that are not updates for this key are passed over without a word: the run
// ends as it would with an empty folder.
TEST_F(EndToEnd, EntriesThatAreNotUpdatesForThisKeyArePassedOverSilently) {
  const fs::path otherKey = scratch_ / "other.xml";
  simkey({"create", otherKey.string(), "--id", "987654321"});
  const fs::path caseKey = scratch_ / "case.xml";
  simkey({"create", caseKey.string(), "--id", "ABC"});
  simkey({"create", keyFile_.string(), "--id", "abc", "--force"});
  issue("foreign.v2c", {}, otherKey);
  issue("other-case.v2c", {}, caseKey);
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

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result)));
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=abc\n"}));
  EXPECT_EQ(onlySnapshot(), stateBefore);
  EXPECT_EQ(keyState(), stateBefore);
}

// One update file each; what the key says to it, and what the C2V file then holds.
TEST_F(EndToEnd, EachUpdateGetsItsReportLine) {
  const struct {
    const char* what;
    std::vector<std::string> issueOptions;
    std::string tamperFrom, tamperTo;  // a change made to the issued file
    std::string line;                  // UTF-8
    int counterAfter;
  } cases[] = {
      {"next counter", {"--feature", "7"}, "", "", installed("u.v2c"), 1},
      {"UTF-16 file", {"--utf16"}, "", "", installed("u.v2c"), 1},
      {"counter gap", {"--counter", "2"}, "", "",
       refused("u.v2c", "Another update must be installed first"), 0},
      {"already installed", {"--counter", "0"}, "", "",
       refused("u.v2c", "Update was already installed"), 0},
      {"tampered", {"--feature", "7"}, "feature id=\"7\"", "feature id=\"8\"",
       refused("u.v2c", "Update data consistency check failed"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    simkey({"create", keyFile_.string(), "--id", keyId, "--force"});
    fs::remove_all(app_ / "V2C");
    fs::remove_all(app_ / "C2V");
    fs::remove(app_ / "keyfreshen.log");
    issue("u.v2c", c.issueOptions);
    if (!c.tamperFrom.empty()) {
      std::string bytes = readBytes(app_ / "V2C" / "u.v2c");
      const std::size_t at = bytes.find(c.tamperFrom);
      ASSERT_NE(at, std::string::npos);
      writeBytes(app_ / "V2C" / "u.v2c", bytes.replace(at, c.tamperFrom.size(), c.tamperTo));
    }
    const std::string stateBefore = keyState();

    const ProcessResult result = run();

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + c.line));
    EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" + c.line}));
    const std::string stateAfter = keyState();
    EXPECT_NE(stateAfter.find("<update_counter>" + std::to_string(c.counterAfter) + "<"),
              std::string::npos);
    EXPECT_EQ(onlySnapshot(), stateAfter);
    if (c.counterAfter == 0) {
      EXPECT_EQ(stateAfter, stateBefore);
    }
  }
}

TEST_F(EndToEnd, SecondRunOverTheSameFilesReportsThemAsInstalled) {
  issue("update1.v2c");
  ASSERT_EQ(run().exitCode, 0);
  const std::string stateAfterFirst = keyState();

  const ProcessResult second = run();

  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out, consoleBytes(consoleStart(second) +
                                     refused("update1.v2c", "Update was already installed")));
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" +
                                installed("update1.v2c"),
                            u8" Ищется обновление для ключа с id=123456789\n" +
                                refused("update1.v2c", "Update was already installed")}));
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
  // The folder's enumeration decides the order: the second update installs only after the first.
  const std::string inOrder = installed("first.v2c") + installed("second.v2c");
  const std::string reversed =
      refused("second.v2c", "Another update must be installed first") + installed("first.v2c");
  const std::string lines = result.out.substr(consoleBytes(consoleStart(result)).size());
  ASSERT_TRUE(lines == consoleBytes(inOrder) || lines == consoleBytes(reversed)) << lines;
  const bool bothInstalled = lines == consoleBytes(inOrder);
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" +
                            (bothInstalled ? inOrder : reversed)}));
  const std::string state = keyState();
  EXPECT_NE(state.find(bothInstalled ? "<update_counter>2<" : "<update_counter>1<"),
            std::string::npos);
  EXPECT_EQ(onlySnapshot(), state);
}

// An installation that returns no acknowledgement would leave nothing to store; the key is asked
// for its state again, so the C2V file is never empty.
TEST_F(EndToEnd, UpdateWithoutAcknowledgementStillGivesAFullC2vFile) {
  issue("quiet.v2c", {"--no-ack", "--feature", "3"});

  const ProcessResult result = run();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + installed("quiet.v2c")));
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
      {"no key attached", "", u8"Ошибка чтения данных с ключа -HASP Key not found\n"},
      {"key file of garbage", "\x01\x02garbage",
       u8"Ошибка чтения данных с ключа -Secure storage contains garbage\n"},
      {"key of another vendor",
       "<?xml version=\"1.0\"?><simulated_key id=\"1\" vendor_code=\"another vendor\" "
       "update_counter=\"0\"/>",
       u8"Ошибка чтения данных с ключа -HASP Key not found\n"},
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
    EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + u8"Недопустимый id ключа\n\r\n\n"));
    EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=" + id + "\n" +
                              u8"Недопустимый id ключа\n\r\n"}));
    EXPECT_EQ(keyState(), stateBefore);
    EXPECT_TRUE(snapshotNames().empty());
    EXPECT_FALSE(fs::exists(app_ / "x"));
  }
}

// A plain file named "C2V" counts as the subdirectory; the updates are installed and the C2V file
// cannot be opened.
TEST_F(EndToEnd, PlainFileNamedC2vLetsUpdatesInstallAndFailsTheC2vFile) {
  writeBytes(app_ / "C2V", "not a folder");
  issue("update1.v2c");

  const ProcessResult result = run();

  EXPECT_EQ(result.exitCode, 1);
  const std::string c2vPath = (app_ / "C2V").string() + (executableName("x") == "x" ? "/" : "\\");
  const std::string start = consoleBytes(consoleStart(result) + installed("update1.v2c") +
                                         u8"Не открыть на запись файл C2V \"" + c2vPath +
                                         keyId + "_");
  ASSERT_EQ(result.out.substr(0, start.size()), start);
  EXPECT_TRUE(std::regex_match(result.out.substr(start.size()),
                               std::regex(escapedForRegex(consoleBytes("")) +
                                          "[0-9]{6}-[0-9]{6}\\.C2V\"" +
                                          escapedForRegex(consoleBytes("\n\r\n\n")))))
      << result.out;
  EXPECT_NE(keyState().find("<update_counter>1<"), std::string::npos);
  EXPECT_EQ(readBytes(app_ / "C2V"), "not a folder");
}

// A plain file named "V2C" counts as the subdirectory and holds no updates.
TEST_F(EndToEnd, PlainFileNamedV2cGivesNoUpdates) {
  writeBytes(app_ / "V2C", "not a folder");
  const std::string stateBefore = keyState();

  const ProcessResult result = run();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result)));
  EXPECT_EQ(onlySnapshot(), stateBefore);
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
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + installed("update1.v2c")));
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" +
                            installed("update1.v2c")}));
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
  // Two blanks between message and file part; the report's CR LF and the console's end of line
  // leave an empty line.
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) +
                                     u8"Не открыть на запись файл журнала  Файл=\"" +
                                     logPath.string() + u8"\"\r\n\n"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_FALSE(fs::exists(app_ / "C2V"));
  EXPECT_FALSE(fs::exists(app_ / "V2C"));
  EXPECT_TRUE(fs::is_empty(logPath));
  EXPECT_EQ(keyState(), stateBefore);
}

}  // namespace
