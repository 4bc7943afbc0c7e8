// The program in a folder named "José" on Windows systems of three ANSI code pages: Russian
// (1251, OEM 866), which lacks "é", so that the program opens the folder by its short form; a
// Western one (1252, OEM 437, as wine takes them from LC_ALL=C.UTF-8) and UTF-8 (65001 for both,
// the "Beta: Use Unicode UTF-8" setting, as wine takes it from a locale whose language has no
// ANSI code page, hi_IN.UTF-8), which spell it exactly. A program that wine starts keeps the code
// pages of the program that started it, so ctest runs each suite on its own under its locale.
// The program's folder and its update files have names beyond Windows-1251: each name opens its
// own file; every message names it by the long names that the volume holds, in Windows-1251 with
// '?' where that lacks a character (never a look-alike, nor the bytes of the system's code page
// read as Windows-1251, nor a short form); and the banner keeps its version.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/patterns.h"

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

// UTF-8 text as a pipe in code page 437 gets it from the program, for the texts of these tests:
// CR LF, ASCII as it is and '?' for each other character, none of which 437 holds (Cyrillic,
// "№").
std::string codePage437Text(const std::string& utf8) {
  std::string result;
  for (const char c : withCrLf(utf8)) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      result += c;
    } else if (byte >= 0xC0) {
      result += '?';
    }
  }
  return result;
}

class SystemCodePage : public EndToEnd {
 protected:
  // Updates for this key in "V2C", named `names` in the order of their counters, and the
  // program's folder moved to "Licence tools\José", a plain ASCII folder that has a short form
  // of its own, as the test folder has.
  void prepare(const std::vector<std::string>& utf8Names) {
    int counter = 0;
    for (const std::string& name : utf8Names) {
      const std::string number = std::to_string(++counter);
      issue("staged.v2c", {"--counter", number, "--feature", "f" + number});
      fs::rename(app_ / "V2C" / "staged.v2c", app_ / "V2C" / fs::u8path(name));
    }
    const fs::path jose = scratch_.root() / "Licence tools" / fs::u8path(u8"Jos\u00e9");
    fs::create_directories(jose.parent_path());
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

  // The program's folder as every message shows it: by its long names, in Windows-1251, which
  // spells "é" as '?'. The test folder's own path is plain ASCII.
  std::string shownFolder() const { return scratch_.path() + "\\Licence tools\\Jos?\\"; }

  std::string shownLogPath() const { return shownFolder() + "keyfreshen.log"; }

  // The path of the only C2V file as the line that names it shows it, the folder so too.
  std::string shownC2vPath() const {
    const std::vector<std::string> names = snapshotNames();
    EXPECT_EQ(names.size(), 1u);
    return shownFolder() + "C2V\\" + (names.empty() ? "" : names[0]);
  }

  // A plain file named "C2V" ends the run before the key changes, with a failure that names the
  // C2V file not made yet: its folder's long path and its own name. `consoleText` gives the
  // bytes by which the console, a pipe, shows a text given in UTF-8.
  void expectC2vFailureNamesTheLongPath(std::string (*consoleText)(const std::string&)) {
    prepare({"update1.v2c"});
    writeBytes(app_ / "C2V", "not a folder");
    const std::string stateBefore = keyState();

    const ProcessResult result = runByBareName();

    EXPECT_EQ(result.exitCode, 1);
    const std::string failure =
        u8"Не открыть на запись файл C2V \"" + shownFolder() + "C2V\\" + keyId + "_";
    const std::string stamp = "[0-9]{6}-[0-9]{6}\\.C2V\"";
    const std::string logNameText = u8"---- Лог файл :\"" + shownLogPath() + "\" \n";
    const std::string start =
        consoleText(bannerText(shownBuildDate(result.out)) + logNameText + failure);
    ASSERT_EQ(result.out.substr(0, start.size()), start) << result.out;
    const std::string advice = "\n" + c2vIsAFileAdvice(shownFolder() + "C2V");
    EXPECT_TRUE(matchesWhole(result.out.substr(start.size()),
                             stamp + escapedForRegex(consoleText(advice + "\r\n\n"))))
        << result.out;
    EXPECT_TRUE(matchesWhole(log(), logHeaderPattern +
                                        escapedForRegex(logLines(keyIdLine() + failure)) + stamp +
                                        escapedForRegex(logLines(advice + "\r\n"))))
        << log();
    EXPECT_EQ(keyState(), stateBefore);
  }
};

class RussianSystemCodePage : public SystemCodePage {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), 1251u) << "ctest runs this suite under LC_ALL=ru_RU.UTF-8";
    SystemCodePage::SetUp();
  }

  // "José" is not exact in Windows-1251: the program opens its folder by the short form.
  void expectOpenedByTheShortForm() const {
    const std::string shortFolder = ansiPathOf(app_.u8string());
    ASSERT_NE(shortFolder, "") << "the volume keeps no short names";
    ASSERT_EQ(shortFolder.find("Licence tools"), std::string::npos) << shortFolder;
  }
};

// The update opens by its name; the log-name line and the line that names the C2V file show the
// long path that the program opened through its short form, and on the console, a pipe in code
// page 866, so too.
TEST_F(RussianSystemCodePage, MessagesNameTheFolderByItsLongPath) {
  prepare({"update1.v2c"});
  expectOpenedByTheShortForm();

  const ProcessResult result = runByBareName();

  const std::string lines = installed("update1.v2c") + u8" Состояние ключа записано в файл \"" +
                            shownC2vPath() + "\"\n";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(bannerText(shownBuildDate(result.out)) +
                                     u8"---- Лог файл :\"" + shownLogPath() + "\" \n" + lines));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines}));
  EXPECT_EQ(onlySnapshot(), keyState());
}

TEST_F(RussianSystemCodePage, C2vFailureNamesTheLongPath) {
  expectC2vFailureNamesTheLongPath(consoleBytes);
}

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

TEST_F(EnglishSystemCodePage, C2vFailureNamesTheLongPath) {
  expectC2vFailureNamesTheLongPath(codePage437Text);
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

TEST_F(Utf8SystemCodePage, C2vFailureNamesTheLongPath) {
  expectC2vFailureNamesTheLongPath(withCrLf);
}

}  // namespace
