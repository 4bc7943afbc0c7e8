// The console through a pipe on an English Windows (code pages 1252 and 437, as wine takes them
// from LC_ALL=C.UTF-8). A program that wine starts keeps the system language of the program that
// started it, so ctest runs this suite on its own under that language
// (end_to_end_tests_english_system) and the other suites under the Russian one.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/end_to_end.h"

namespace {

class EnglishSystem : public EndToEnd {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), 1252u) << "ctest runs this suite under LC_ALL=C.UTF-8";
    ASSERT_EQ(GetOEMCP(), 437u);
    EndToEnd::SetUp();
  }
};

// Code page 437 has no Cyrillic: each letter and "№" is a '?', never a Latin letter that looks
// like it, so that no line reads as something it does not say. The log stays Windows-1251.
TEST_F(EnglishSystem, RedirectedConsoleShowsQuestionMarksForCyrillic) {
  issue("update1.v2c");

  const ProcessResult installedRun = run();

  const std::string date = shownBuildDate(installedRun.out);
  ASSERT_FALSE(date.empty()) << installedRun.out;
  const std::string start =
      " ??????? ?????????? ????? HASP Sentinel.\r\n"
      " Copyright (c) keyfreshen project\r\n"
      "\r\n"
      "?????? 1.00 ?? " + date + "\r\n"
      " ????? ?????????? V2C ?????? ????????????? ? ????????????? \"V2C\",\r\n"
      " ????? ?????? ????? C2V ? ????????????? \"C2V\". \r\n"
      "---- ??? ???? :\"" + (app_ / "keyfreshen.log").string() + "\" \r\n";
  EXPECT_EQ(installedRun.exitCode, 0);
  // The record line names the C2V file by its path, which is ASCII here: only its own words turn
  // into question marks.
  const std::string record = recordLine();
  const std::size_t quote = record.find('"');
  EXPECT_EQ(installedRun.out, start + " ?????? ?????????? ?? ????? \"update1.v2c\"\r\n" +
                                  " ????????? ????? ???????? ? ???? " +
                                  record.substr(quote, record.size() - 1 - quote) + "\r\n");
  EXPECT_EQ(onlySnapshot(), keyState());

  ProcessOptions noKey;
  noKey.environment.emplace_back("SIMKEY_FILE", "");
  const ProcessResult failedRun = run(noKey);

  EXPECT_EQ(failedRun.exitCode, 1);
  EXPECT_EQ(failedRun.out, start +
                               "?????? ?????? ?????? ? ????? -HASP Key not found\r\n"
                               "???? ?? ?????????.\r\n"
                               "?????????, ??? ???? ?????????, ? ????????? ????????? ?????.\r\n"
                               "\r\r\n\r\n");
  EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" +
                                installed("update1.v2c") + record,
                            u8"Ошибка чтения данных с ключа -HASP Key not found\n" +
                                std::string(keyUntouchedCheckTheKey) + "\r\n"}));
}

}  // namespace
