// Names as message text on POSIX: from the locale's character set to Windows-1251.
#include "text/name_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// The single-byte Russian locale that scripts/install-deps generates. Its letters lie elsewhere
// than Windows-1251's, so a name that is not converted from it comes out wrong.
const char koi8rLocale[] = "ru_RU.KOI8-R";

// Runs `check` under each locale in turn and puts the previous locale back. A locale that is
// missing fails the test: it would otherwise pass without having looked.
template <typename Check>
void underLocales(std::initializer_list<const char*> locales, Check check) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : locales) {
    SCOPED_TRACE(locale);
    if (std::setlocale(LC_ALL, locale) == nullptr) {
      ADD_FAILURE() << "the locale " << locale << " is missing; scripts/install-deps makes it";
      continue;
    }
    check();
  }
  std::setlocale(LC_ALL, previous.c_str());
}

// The same name, spelt in each locale's own bytes, gives the same Windows-1251 bytes.
TEST(NameTextPosix, GivesTheSameWindows1251BytesFromUtf8AndFromKoi8r) {
  struct Case {
    std::string utf8Name;
    std::string koi8rName;
    std::string windows1251Name;  // this file's plain literals are Windows-1251
  };
  const Case cases[] = {
      // ASCII, the common case, passes unchanged.
      {"/opt/tools/C2V/123456789_261213-010203.C2V", "/opt/tools/C2V/123456789_261213-010203.C2V",
       "/opt/tools/C2V/123456789_261213-010203.C2V"},
      {"", "", ""},
      // The Russian alphabet and a blank: one byte each.
      {u8"/home/Ключи 1/обновление.v2c",
       "/home/\xEB\xCC\xC0\xDE\xC9 1/\xCF\xC2\xCE\xCF\xD7\xCC\xC5\xCE\xC9\xC5.v2c",
       "/home/\xCA\xEB\xFE\xF7\xE8 1/\xEE\xE1\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5.v2c"},
      {u8"ЁёЯяАа", "\xB3\xA3\xF1\xD1\xE1\xC1", "\xA8\xB8\xDF\xFF\xC0\xE0"},
  };
  // The C locale names ASCII, yet its names are taken as UTF-8, as the console takes them.
  underLocales({"C", "C.UTF-8"}, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.utf8Name);
      EXPECT_EQ(toWindows1251Name(c.utf8Name), c.windows1251Name);
    }
  });
  underLocales({koi8rLocale}, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.utf8Name);
      EXPECT_EQ(toWindows1251Name(c.koi8rName), c.windows1251Name);
    }
  });
}

TEST(NameTextPosix, ConvertsAUtf8NameToWindows1251WithAQuestionMarkForWhatItLacks) {
  struct Case {
    std::string fileSystemText;  // UTF-8
    std::string windows1251Text;  // plain literals, Windows-1251 in this file
  };
  const Case cases[] = {
      // "№" and the euro sign, which Windows-1251 has beyond the alphabet.
      {u8"/home/Ключи № 1/обновление.v2c", "/home/Ключи № 1/обновление.v2c"},
      {u8"цена €", "цена €"},
      // A character that Windows-1251 lacks becomes one '?', whatever its UTF-8 length.
      {u8"a\u03A9b", "a?b"},
      {u8"ключ\U0001F511.v2c", "ключ?.v2c"},
      // Bytes that are no UTF-8 character: one '?' each, the lowest and the highest included.
      {"\x80", "?"},
      {"a\x80z", "a?z"},
      {"\xFF", "?"},
      {"\xFF\xFEx", "??x"},
      {"\xD0", "?"},
      {"\xD0" "A", "?A"},
      {"x\xC3", "x?"},
  };
  underLocales({"C", "C.UTF-8"}, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.fileSystemText);
      EXPECT_EQ(toWindows1251Name(c.fileSystemText), c.windows1251Text);
    }
  });
}

// Under KOI8-R every byte is a character: those beyond ASCII are converted, not taken as ASCII
// or as broken UTF-8.
TEST(NameTextPosix, ConvertsAKoi8rNameToWindows1251WithAQuestionMarkForWhatItLacks) {
  struct Case {
    std::string fileSystemText;  // KOI8-R
    std::string windows1251Text;
  };
  const Case cases[] = {
      // The lowest byte beyond ASCII, a box-drawing line, which Windows-1251 lacks.
      {"\x80", "?"},
      {"a\x80z", "a?z"},
      // The highest, "Ъ"; and "ЪЧx", which under UTF-8 would be two bytes of no character.
      {"\xFF", "\xDA"},
      {"\xFF\xFEx", "\xDA\xD7x"},
      // The degree and copyright signs, which Windows-1251 has at other places.
      {"\x9C\xBF", "\xB0\xA9"},
  };
  underLocales({koi8rLocale}, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.fileSystemText);
      EXPECT_EQ(toWindows1251Name(c.fileSystemText), c.windows1251Text);
    }
  });
}

}  // namespace
