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

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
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

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    const std::string built = environmentValue("KEYFRESHEN_PROGRAM");
    ASSERT_FALSE(built.empty()) << "KEYFRESHEN_PROGRAM names the program under test";
    app_ = scratch_ / "app";
    fs::create_directories(app_);
    program_ = app_ / executableName("keyfreshen");
    fs::copy_file(platformPath(built), program_);
  }

  // Runs the program in its own folder, started by its full path, unless `options` says else.
  ProcessResult run(ProcessOptions options = {}) {
    options.program = options.program.empty() ? program_.string() : options.program;
    if (options.workingDirectory.empty()) options.workingDirectory = app_.string();
    options.environment.emplace_back("LC_ALL", "ru_RU.UTF-8");
    return runProcess(options);
  }

  std::string log() const { return readBytes(app_ / "keyfreshen.log"); }

  ScratchFolder scratch_;
  fs::path app_;
  fs::path program_;
};

TEST_F(EndToEnd, FirstRunPrintsBannerAndMakesLogAndSubdirectories) {
  // Extra command-line words change nothing.
  const ProcessResult result = run({.arguments = {"--help", "extra"}});

  const std::string date = shownBuildDate(result.out);
  ASSERT_FALSE(date.empty()) << result.out;
  EXPECT_EQ(result.out, consoleBytes(bannerText(date) + logNameLine(app_ / "keyfreshen.log")));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(std::regex_match(log(), std::regex(logHeaderPattern))) << log();
  EXPECT_TRUE(fs::is_directory(app_ / "C2V"));
  EXPECT_TRUE(fs::is_directory(app_ / "V2C"));
}

TEST_F(EndToEnd, EachRunAppendsItsOwnHeaderAndKeepsExistingSubdirectories) {
  writeBytes(app_ / "V2C" / "keep.v2c", "kept");
  ASSERT_EQ(run().exitCode, 0);
  const ProcessResult second = run();

  EXPECT_EQ(second.exitCode, 0);
  EXPECT_TRUE(std::regex_match(log(), std::regex(logHeaderPattern + logHeaderPattern))) << log();
  EXPECT_EQ(readBytes(app_ / "V2C" / "keep.v2c"), "kept");
}

TEST_F(EndToEnd, StartedFromAnotherDirectoryEverythingLandsBesideTheProgram) {
  const fs::path elsewhere = scratch_ / "elsewhere";
  fs::create_directories(elsewhere);
  const fs::path relativeProgram = fs::path("..") / "app" / executableName("keyfreshen");

  const ProcessResult result =
      run({.argv0 = relativeProgram.string(), .workingDirectory = elsewhere.string()});

  EXPECT_EQ(result.exitCode, 0);
  // The log's name is shown as a full path; the subdirectories are made relative to it.
  EXPECT_EQ(result.out, consoleBytes(bannerText(shownBuildDate(result.out)) +
                                     logNameLine(app_ / "keyfreshen.log")));
  EXPECT_TRUE(fs::is_regular_file(app_ / "keyfreshen.log"));
  EXPECT_TRUE(fs::is_directory(app_ / "C2V"));
  EXPECT_TRUE(fs::is_directory(app_ / "V2C"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(EndToEnd, LogThatCannotBeOpenedIsReportedWithItsFullPath) {
  fs::create_directory(app_ / "keyfreshen.log");

  const ProcessResult result = run();

  const fs::path logPath = app_ / "keyfreshen.log";
  // Two blanks between message and file part; the report's CR LF and the console's end of line
  // leave an empty line.
  EXPECT_EQ(result.out,
            consoleBytes(bannerText(shownBuildDate(result.out)) + logNameLine(logPath) +
                         u8"Не открыть на запись файл журнала  Файл=\"" + logPath.string() +
                         u8"\"\r\n\n"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_FALSE(fs::exists(app_ / "C2V"));
  EXPECT_FALSE(fs::exists(app_ / "V2C"));
  EXPECT_TRUE(fs::is_empty(logPath));
}

}  // namespace
