// Names as message text on POSIX: from the locale's character set to Windows-1251.
#include "files/name_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

TEST(NameTextPosix, ConvertsAUtf8NameToWindows1251WithAQuestionMarkForWhatItLacks) {
  struct Case {
    std::string fileSystemText;  // UTF-8
    std::string windows1251Text;  // this file's plain literals are Windows-1251
  };
  const Case cases[] = {
      // ASCII, the common case, passes unchanged.
      {u8"/opt/tools/C2V/123456789_261213-010203.C2V",
       "/opt/tools/C2V/123456789_261213-010203.C2V"},
      {"", ""},
      // The Russian alphabet, "Ё" and "ё", "№" and a blank: one byte each.
      {u8"/home/Ключи № 1/обновление.v2c", "/home/Ключи № 1/обновление.v2c"},
      {u8"ЁёЯяАа", "ЁёЯяАа"},
      {u8"цена €", "цена €"},
      // A character that Windows-1251 lacks becomes one '?', whatever its UTF-8 length.
      {u8"a\u03A9b", "a?b"},
      {u8"ключ\U0001F511.v2c", "ключ?.v2c"},
      // Bytes that are no UTF-8 character: one '?' each.
      {"\xFF\xFEx", "??x"},
      {"\xD0", "?"},
      {"\xD0" "A", "?A"},
      {"x\xC3", "x?"},
  };
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // The C locale names ASCII, yet its names are taken as UTF-8, as the console takes them.
  for (const char* locale : {"C", "C.UTF-8"}) {
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + " | " + c.fileSystemText);
      EXPECT_EQ(toWindows1251Name(c.fileSystemText), c.windows1251Text);
    }
  }
  std::setlocale(LC_ALL, previous.c_str());
}
