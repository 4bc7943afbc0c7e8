#include "run/error_file.h"

#include <gtest/gtest.h>

#include "filesystem/output_file.h"
#include "filesystem/path_rules.h"

TEST(ErrorFile, ReportWithoutFileEndsInCrLf) {
  const ErrorFile error("Ошибка чтения данных с ключа -HASP Key not found\n");
  EXPECT_EQ(error.fileName(), "");
  EXPECT_EQ(error.reportText(), "Ошибка чтения данных с ключа -HASP Key not found\n\r\n");
}

TEST(ErrorFile, ReportNamesTheFilesFullPath) {
  std::string absolute;
  ASSERT_TRUE(makeAbsolutePath("keyfreshen.log", absolute));
  const OutputFile log(nullptr, "keyfreshen.log");
  const ErrorFile error("Не открыть на запись файл журнала ", log);
  EXPECT_EQ(error.fileName(), absolute);
  // Two blanks: the message ends with one and the file part begins with one.
  EXPECT_EQ(error.reportText(),
            "Не открыть на запись файл журнала  Файл=\"" + absolute + "\"\r\n");
}

// What to do comes after the file part, which keeps its place at the end of the first line.
TEST(ErrorFile, AdviceFollowsTheFilePart) {
  std::string absolute;
  ASSERT_TRUE(makeAbsolutePath("keyfreshen.log", absolute));
  const OutputFile log(nullptr, "keyfreshen.log");
  const ErrorFile error("Не открыть на запись файл журнала ", log, "Ключ не изменялся.\n");
  EXPECT_EQ(error.reportText(), "Не открыть на запись файл журнала  Файл=\"" + absolute +
                                    "\"\r\nКлюч не изменялся.\n");
}
