// On POSIX the standard output takes bytes in the terminal's character set, a terminal too.
#include "text/console_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

TEST(ConsoleWriterPosix, StandardOutputGetsTheLocalesCharacterSet) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  std::string bytes;
  {
    ConsoleWriter console = ConsoleWriter::forStandardOutput([&bytes](const std::string& piece) {
      bytes += piece;
      return true;
    });
    console << " Утилита обновления ключа HASP Sentinel." << Console::endl;
  }
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(bytes, u8" Утилита обновления ключа HASP Sentinel.\n");
}
