// End-to-end tests of the ways a program is started and of the names a site gives its folders:
// however the program path is written, and from whatever directory, the log and the C2V file
// land beside the program; names outside ASCII reach the log as Windows-1251 and the console as
// the terminal's text. Forms that occur on one platform only are run on that platform's build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/patterns.h"

namespace fs = std::filesystem;

namespace {

// One way of starting the program. In `programPath`, "|" stands for the platform's separator,
// "{app}" for the program's folder as a full path, "{app/}" for the same with forward slashes,
// "{app-no-drive}" for it without its drive, and "{exe}" for the program file's name.
struct StartForm {
  const char* name;
  const char* programPath;
  const char* workingDirectory;  // "app" or "elsewhere", a sibling folder of the program's
  bool appInPath = false;        // the program's folder is put in front of PATH
  bool throughCmd = false;       // started as "cmd /c <programPath>" (Windows)
  bool windowsOnly = false;
};

const StartForm startForms[] = {
    // Full paths, from another directory: plain, and as batch files and hand-made scripts write
    // them (%~dp0\keyfreshen.exe doubles a separator).
    {"FullPath", "{app}|{exe}", "elsewhere"},
    {"FullPathWithDoubledSeparator", "{app}||{exe}", "elsewhere"},
    {"FullPathWithDot", "{app}|.|{exe}", "elsewhere"},
    {"FullPathWithDotDot", "{app}|..|app|{exe}", "elsewhere"},
    {"FullPathWithEverything", "{app}|.||..|app||{exe}", "elsewhere"},
    // Relative paths.
    {"DotSlash", ".|{exe}", "app"},
    {"DotDot", "..|app|{exe}", "elsewhere"},
    {"DotDotWithDoubledSeparatorAndDot", "..||app|.|{exe}", "elsewhere"},
    // The bare name: in the current directory, or found along PATH from another one.
    {"BareNameInItsFolder", "{exe}", "app", false},
    {"BareNameAlongPath", "{exe}", "elsewhere", true},
    // Windows: forward and mixed slashes, a root without a drive, and cmd /c.
    {"ForwardSlashes", "{app/}/{exe}", "elsewhere", false, false, true},
    {"MixedSlashesDoubled", "{app}//{exe}", "elsewhere", false, false, true},
    {"RootWithoutDrive", "{app-no-drive}|{exe}", "elsewhere", false, false, true},
    {"CmdFullPathWithDoubledSeparator", "{app}||{exe}", "elsewhere", false, true, true},
    {"CmdFullPathWithDotDot", "{app}|..|app|.|{exe}", "elsewhere", false, true, true},
    {"CmdBareNameInItsFolder", "{exe}", "app", false, true, true},
    {"CmdBareNameAlongPath", "{exe}", "elsewhere", true, true, true},
    {"CmdRelative", "..|app|{exe}", "elsewhere", false, true, true},
};

void PrintTo(const StartForm& form, std::ostream* out) { *out << form.programPath; }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class StartPaths : public EndToEnd, public testing::WithParamInterface<StartForm> {};

TEST_P(StartPaths, EveryFileLandsBesideTheProgram) {
  const StartForm& form = GetParam();
  if (form.windowsOnly && !isWindowsBuild()) GTEST_SKIP() << "a Windows form";
  issue("update1.v2c", {"--feature", "7"});
  const fs::path elsewhere = scratch_ / "elsewhere";
  fs::create_directories(elsewhere);

  const std::string app = app_.string();
  std::string appNoDrive = app;
  if (appNoDrive.size() > 1 && appNoDrive[1] == ':') appNoDrive.erase(0, 2);
  std::string programPath = form.programPath;
  programPath = replaced(programPath, "|", std::string(1, fs::path::preferred_separator));
  programPath = replaced(programPath, "{app/}", replaced(app, "\\", "/"));
  programPath = replaced(programPath, "{app-no-drive}", appNoDrive);
  programPath = replaced(programPath, "{app}", app);
  programPath = replaced(programPath, "{exe}", program_.filename().string());

  ProcessOptions options;
  options.workingDirectory = (scratch_ / form.workingDirectory).string();
  if (form.throughCmd) {
    options.program = "C:\\windows\\system32\\cmd.exe";
    options.argv0 = "cmd";
    options.arguments = {"/c", programPath};
  } else {
    // The system is given the file itself; the program sees only the form as its argument word 0.
    options.argv0 = programPath;
  }
  if (form.appInPath) {
    const char* path = std::getenv("PATH");
    const char listSeparator = isWindowsBuild() ? ';' : ':';
    options.environment.push_back({"PATH", app + (path ? listSeparator + std::string(path) : "")});
  }
  SCOPED_TRACE(programPath);

  const ProcessResult result = run(options);

  EXPECT_EQ(result.exitCode, 0);
  // The log's name is the program's folder in normal form, whatever form the start had.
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
            "        <feature id=\"7\" />\n"
            "      </features>\n"
            "    </hasp>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(scratch_ / "keyfreshen.log"));
}

INSTANTIATE_TEST_SUITE_P(Forms, StartPaths, testing::ValuesIn(startForms),
                         [](const testing::TestParamInfo<StartForm>& info) {
                           return std::string(info.param.name);
                         });

// A site's folder named in Russian, with blanks and "№", and an update file named in Russian.
// The fixture's folder is renamed once the update is issued, so that no helper has to spell the
// name on the way there.
class RussianNames : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    issue("update1.v2c", {"--feature", "3"});
    const fs::path russianApp = scratch_.root() / fs::u8path(u8"Ключи № 1");
    fs::rename(app_, russianApp);
    app_ = russianApp;
    program_ = app_ / program_.filename();
    fs::rename(app_ / "V2C" / "update1.v2c", app_ / "V2C" / fs::u8path(u8"обновление.v2c"));
  }

  // Runs the program started by its full path from its own folder, both named in the
  // platform's own bytes.
  ProcessResult runInRussianFolder() {
    ProcessOptions options;
    options.program = ansiText(program_.u8string());
    options.workingDirectory = ansiText(app_.u8string());
    return run(options);
  }

  std::string c2vFolderText() const {
    return (app_ / "C2V").u8string() + (isWindowsBuild() ? "\\" : "/");
  }
};

TEST_F(RussianNames, LogHoldsWindows1251AndTheConsoleTheTerminalsText) {
  const ProcessResult result = runInRussianFolder();

  EXPECT_EQ(result.exitCode, 0);
  // UTF-8 natively under a UTF-8 locale, code page 866 under wine: the names read as written.
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + installed(u8"обновление.v2c") + recordLine()));
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" +
                            installed(u8"обновление.v2c") + recordLine()}));
  // The log's installation line, before the line that names the C2V file, names the update file in
  // Windows-1251 bytes, spelt out here rather than made by the helper that made the expectation
  // above.
  const std::string installedLine = " \xCF\xF0\xEE\xF8\xEB\xEE \xEE\xE1\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5 "
                               "\xE8\xE7 \xF4\xE0\xE9\xEB\xE0 "
                               "\"\xEE\xE1\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5.v2c\"\r\n";
  const std::string logText = log();
  const std::size_t at = logText.rfind(installedLine);
  ASSERT_NE(at, std::string::npos) << logText;
  EXPECT_EQ(logText.find("\r\n", at + installedLine.size()), logText.size() - 2);
  EXPECT_NE(onlySnapshot().find("<feature id=\"3\" />"), std::string::npos);
}

TEST_F(RussianNames, C2vFailureNamesTheFolderInWindows1251) {
  writeBytes(app_ / "C2V", "not a folder");
  const std::string stateBefore = keyState();

  const ProcessResult result = runInRussianFolder();

  EXPECT_EQ(result.exitCode, 1);
  const std::string failureStart = u8"Не открыть на запись файл C2V \"" + c2vFolderText() + keyId + "_";
  const std::string stamp = "[0-9]{6}-[0-9]{6}\\.C2V\"";
  const std::string advice = c2vIsAFileAdvice((app_ / "C2V").u8string());
  // The folder "Ключи № 1" in Windows-1251 bytes ("№" is 0xB9), spelt out here rather than made
  // by the helper that makes the expectation below.
  EXPECT_NE(log().find("\xCA\xEB\xFE\xF7\xE8 \xB9 1"), std::string::npos) << log();
  EXPECT_TRUE(matchesWhole(
      log(), logHeaderPattern +
                 escapedForRegex(logLines(u8" Ищется обновление для ключа с id=123456789\n" +
                                          failureStart)) +
                 stamp + escapedForRegex(logLines("\n" + advice + "\r\n"))))
      << log();
  // The run ends before the update: the C2V file's place is made sure of first.
  const std::string consoleStartText = consoleBytes(consoleStart(result) + failureStart);
  ASSERT_EQ(result.out.substr(0, consoleStartText.size()), consoleStartText);
  EXPECT_TRUE(matchesWhole(result.out.substr(consoleStartText.size()),
                           stamp + escapedForRegex(consoleBytes("\n" + advice + "\r\n\n"))))
      << result.out;
  EXPECT_EQ(keyState(), stateBefore);
}

}  // namespace
