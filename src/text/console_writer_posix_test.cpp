// On POSIX the standard output takes bytes in the terminal's character set, a terminal too.
#include "text/console_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <string>

TEST(ConsoleWriterPosix, StandardOutputGetsTheLocalesCharacterSet) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  std::ostringstream bytes;
  {
    ConsoleWriter writer = ConsoleWriter::forStandardOutput(bytes);
    std::ostream console(&writer);
    console << " Утилита обновления ключа HASP Sentinel." << std::endl;
  }
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(bytes.str(), u8" Утилита обновления ключа HASP Sentinel.\n");
}
