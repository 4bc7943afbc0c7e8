// The program on Windows systems whose ANSI code page is not Windows-1251: a Western one (1252,
// OEM 437, as wine takes them from LC_ALL=C.UTF-8) and UTF-8 (65001 for both, the "Beta: Use
// Unicode UTF-8" setting, as wine takes it from a locale whose language has no ANSI code page,
// hi_IN.UTF-8). A program that wine starts keeps the code pages of the program that started it,
// so ctest runs each suite on its own under its locale. The program's folder and its update
// files have names beyond Windows-1251: each name opens its own file, the log names it in
// Windows-1251 ('?' where that lacks a character, never a look-alike, nor the bytes of the
// system's code page read as Windows-1251), and the banner keeps its version.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/end_to_end.h"

namespace fs = std::filesystem;

namespace {

std::string withCrLf(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

class SystemCodePage : public EndToEnd {
 protected:
  // Updates for this key in "V2C", named `names` in the order of their counters, and the
  // program's folder renamed to "José".
  void prepare(const std::vector<std::string>& utf8Names) {
    int counter = 0;
    for (const std::string& name : utf8Names) {
      const std::string number = std::to_string(++counter);
      issue("staged.v2c", {"--counter", number, "--feature", "f" + number});
      fs::rename(app_ / "V2C" / "staged.v2c", app_ / "V2C" / fs::u8path(name));
    }
    const fs::path jose = scratch_.root() / fs::u8path(u8"Jos\u00e9");
    fs::rename(app_, jose);
    app_ = jose;
    program_ = app_ / program_.filename();
  }

  // Starts the program as cmd starts it from its own folder: by its bare name.
  ProcessResult runByBareName() {
    ProcessOptions options;
    options.utf8Names = true;
    options.program = program_.u8string();
    options.argv0 = program_.filename().u8string();
    options.workingDirectory = app_.u8string();
    return run(options);
  }

  // The log-name line's path, as the console shows it: the folder in Windows-1251, which spells
  // "é" as '?'.
  std::string shownLogPath() const {
    return (scratch_.root() / "Jos?" / "keyfreshen.log").string();
  }

  // The path of the only C2V file as the line that names it shows it, the folder so too.
  std::string shownC2vPath() const {
    const std::vector<std::string> names = snapshotNames();
    EXPECT_EQ(names.size(), 1u);
    return (scratch_.root() / "Jos?" / "C2V" / (names.empty() ? "" : names[0])).string();
  }
};

class EnglishSystemCodePage : public SystemCodePage {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), 1252u) << "ctest runs this suite under LC_ALL=C.UTF-8";
    SystemCodePage::SetUp();
  }
};

// "upd_é.v2c" is exact in 1252 and opens by its long name; "обн.v2c" is not, and opens by its
// short name. The log names them "upd_?.v2c" (not the look-alike "upd_e.v2c", nor "upd_й.v2c",
// the 1252 byte of "é" read as Windows-1251) and "обн.v2c"; code page 437 shows '?' for each
// Cyrillic letter. The folder, exact in 1252 too, is "Jos?" as everywhere.
TEST_F(EnglishSystemCodePage, NamesOpenTheirFilesAndReachTheLogInWindows1251) {
  prepare({u8"upd_\u00e9.v2c", u8"\u043e\u0431\u043d.v2c"});

  const ProcessResult result = runByBareName();

  const std::string date = shownBuildDate(result.out);
  ASSERT_FALSE(date.empty()) << result.out;
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            " ??????? ?????????? ????? HASP Sentinel.\r\n"
            " Copyright (c) keyfreshen project\r\n"
            "\r\n"
            "?????? 1.00 ?? " + date + "\r\n"
            " ????? ?????????? V2C ?????? ????????????? ? ????????????? \"V2C\",\r\n"
            " ????? ?????? ????? C2V ? ????????????? \"C2V\". \r\n"
            "---- ??? ???? :\"" + shownLogPath() + "\" \r\n"
            " ?????? ?????????? ?? ????? \"upd_?.v2c\"\r\n"
            " ?????? ?????????? ?? ????? \"???.v2c\"\r\n"
            " ????????? ????? ???????? ? ???? \"" + shownC2vPath() + "\"\r\n");
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" +
                            installed("upd_?.v2c") + installed(u8"обн.v2c") +
                            u8" Состояние ключа записано в файл \"" + shownC2vPath() + "\"\n"}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>2</update_counter>"), std::string::npos) << state;
  EXPECT_EQ(onlySnapshot(), state);
}

class Utf8SystemCodePage : public SystemCodePage {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), 65001u) << "ctest runs this suite under LC_ALL=hi_IN.UTF-8";
    ASSERT_EQ(GetOEMCP(), 65001u);
    SystemCodePage::SetUp();
  }
};

// Every name is exact in UTF-8 and opens by its long name: the folder, found from the running
// module for a start by bare name, and each update. The console through a pipe is UTF-8; the log
// and the messages' names are Windows-1251, so that "é" and "α" are both '?' there, on the
// console too. The banner shows the version read from the module.
TEST_F(Utf8SystemCodePage, NamesOpenTheirFilesAndReachTheLogInWindows1251) {
  prepare({u8"upd_\u00e9.v2c", u8"upd_\u03b1.v2c", u8"\u043e\u0431\u043d.v2c"});

  const ProcessResult result = runByBareName();

  const std::string lines = installed("upd_?.v2c") + installed("upd_?.v2c") +
                            installed(u8"обн.v2c") + u8" Состояние ключа записано в файл \"" +
                            shownC2vPath() + "\"\n";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, withCrLf(bannerText(shownBuildDate(result.out)) +
                                 u8"---- Лог файл :\"" + shownLogPath() + "\" \n" + lines));
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" + lines}));
  const std::string state = keyState();
  EXPECT_NE(state.find("<update_counter>3</update_counter>"), std::string::npos) << state;
  EXPECT_EQ(onlySnapshot(), state);
}

}  // namespace
