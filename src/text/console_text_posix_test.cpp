// The console's character set on POSIX: UTF-8 for UTF-8 and C/POSIX locales, any other codeset
// through iconv.
#include "text/console_text.h"
#include "text/console_text_posix.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Sets the whole locale for one test and puts the previous one back.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
    isSet_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  bool isSet() const { return isSet_; }

 private:
  std::string previous_;
  bool isSet_ = false;
};

}  // namespace

TEST(ConsoleTextPosix, ConvertsWindows1251ToUtf8UnderAUtf8Locale) {
  ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.isSet());
  struct Case {
    const char* windows1251Text;
    const char* utf8Text;
  };
  const Case cases[] = {
      // Russian letters, upper and lower case, between ASCII.
      {"Привет, мир!", u8"Привет, мир!"},
      {"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", u8"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
      {"абвгдежзийклмнопрстуфхцчшщъыьэюя", u8"абвгдежзийклмнопрстуфхцчшщъыьэюя"},
      // Letters and signs outside the alphabet's two runs.
      {"Ёё №", u8"Ёё №"},
      {"«версия» — €", u8"«версия» — €"},
      // The one byte Windows-1251 leaves undefined becomes the substitute.
      {"a\x98z", "a?z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8Text);
    EXPECT_EQ(toConsoleText(c.windows1251Text), c.utf8Text);
  }
}

TEST(ConsoleTextPosix, ConvertsToUtf8ByteForByteAsIconvDoes) {
  // Each side of the limits of the conversion to UTF-8: ASCII and the upper half, the signs and
  // rare letters and the run of А to я, two bytes of UTF-8 and three.
  struct Case {
    const char* windows1251Text;
    const char* utf8Text;
  };
  const Case cases[] = {
      {"\x7f", "\x7f"},          // the last ASCII byte, as it is
      {"\x80", "\xd0\x82"},      // Ђ, the first of the signs and rare letters
      {"\xbf", "\xd1\x97"},      // ї, the last of them
      {"\xc0", "\xd0\x90"},      // А, the first of the run
      {"\xff", "\xd1\x8f"},      // я, the last
      {"\xa0", "\xc2\xa0"},      // no-break space, the lowest character of two bytes
      {"\xb4", "\xd2\x91"},      // ґ, the highest of two bytes
      {"\x96", "\xe2\x80\x93"},  // –, the lowest of three bytes
      {"\x99", "\xe2\x84\xa2"},  // ™, the highest
      // The undefined byte between two signs becomes the substitute alone.
      {"\x97\x98\xb9", "\xe2\x80\x94?\xe2\x84\x96"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8Text);
    EXPECT_EQ(toCodeset("UTF-8", c.windows1251Text), c.utf8Text);
  }
  // Every byte, and all of them in a row, as iconv converts them.
  std::string everyByte;
  for (int byte = 1; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  for (std::size_t i = 0; i <= everyByte.size(); ++i) {
    const std::string text = i < everyByte.size() ? everyByte.substr(i, 1) : everyByte;
    SCOPED_TRACE(i);
    std::string viaIconv;
    ASSERT_TRUE(convertText("UTF-8", "CP1251", text, 1, "?", viaIconv));
    EXPECT_EQ(toCodeset("UTF-8", text.c_str()), viaIconv);
  }
}

TEST(ConsoleTextPosix, WritesUtf8InTheCLocale) {
  // A program started without any locale in its environment still talks to a UTF-8 terminal.
  for (const char* name : {"C", "POSIX"}) {
    SCOPED_TRACE(name);
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.isSet());
    EXPECT_EQ(consoleCodeset(), "UTF-8");
    EXPECT_EQ(toConsoleText("Ключ"), u8"Ключ");
  }
}

TEST(ConsoleTextPosix, CutsBeforeConvertingSoNoCharacterIsSplit) {
  ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.isSet());
  // The 64,999th byte is "Ж", the 65,000th "ж": two bytes each in UTF-8, and the last is cut.
  const std::string text = std::string(64998, 'a') + "Жж";
  EXPECT_EQ(toConsoleText(text.c_str()), std::string(64998, 'a') + u8"Ж");
}

TEST(ConsoleTextPosix, ConvertsToOtherCodesetsThroughIconv) {
  struct Case {
    const char* codeset;
    const char* windows1251Text;
    std::string expected;
  };
  const Case cases[] = {
      // The Russian code pages of other terminals, byte for byte.
      {"CP866", "Привет, Ёё №", "\x8f\xe0\xa8\xa2\xa5\xe2, \xf0\xf1 \xfc"},
      {"KOI8-R", "Привет", "\xf0\xd2\xc9\xd7\xc5\xd4"},
      // A character the target lacks becomes the substitute and the rest goes on.
      {"KOI8-R", "№1 ключ", "?1 \xcb\xcc\xc0\xde"},
      {"ISO-8859-1", "Ключ: key", "????: key"},
      {"ANSI_X3.4-1968", "ок ok", "?? ok"},
      // A codeset iconv does not know keeps ASCII only.
      {"NO-SUCH-CODESET", "abc Жж", "abc ??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + " " + c.expected);
    EXPECT_EQ(toCodeset(c.codeset, c.windows1251Text), c.expected);
  }
}

// The locale that the start takes its character set from is the environment's, as setlocale
// reads it: LC_ALL, then LC_CTYPE, then LANG, an empty value counting as none.
TEST(ConsoleTextPosix, EnvironmentLocaleNameIsTheFirstOfLcAllLcCtypeAndLangThatIsSet) {
  const struct {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    const char* name;
  } cases[] = {
      {"ru_RU.KOI8-R", "ru_RU.UTF-8", "C.UTF-8", "ru_RU.KOI8-R"},
      {nullptr, "ru_RU.KOI8-R", "C.UTF-8", "ru_RU.KOI8-R"},
      {"", "ru_RU.KOI8-R", "C.UTF-8", "ru_RU.KOI8-R"},
      {nullptr, nullptr, "ru_RU.KOI8-R", "ru_RU.KOI8-R"},
      {"", "", "ru_RU.KOI8-R", "ru_RU.KOI8-R"},
      {"C", "ru_RU.UTF-8", "ru_RU.UTF-8", "C"},
      {nullptr, nullptr, nullptr, ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(environmentLocaleName(c.lcAll, c.lcCtype, c.lang), c.name)
        << (c.lcAll ? c.lcAll : "(unset)") << " " << (c.lcCtype ? c.lcCtype : "(unset)") << " "
        << (c.lang ? c.lang : "(unset)");
  }
}

// A name says UTF-8 only in its character set's part, between the dot and the modifier.
TEST(ConsoleTextPosix, NameSaysUtf8InItsCharacterSetPartOnly) {
  const struct {
    const char* name;
    bool utf8;
  } cases[] = {
      {"ru_RU.UTF-8", true},
      {"C.UTF-8", true},
      {"C.utf8", true},
      {"en_US.Utf-8", true},
      {"de_DE.UTF-8@euro", true},
      {"ru_RU.KOI8-R", false},
      {"ru_RU.CP1251", false},
      {"ru_RU", false},
      {"C", false},
      {"POSIX", false},
      {"", false},
      // The dot after the '@' is the modifier's.
      {"sr_RS@latin.UTF-8", false},
      // A path names a folder of locale files, whatever it is called.
      {"/home/u/locales/ru_RU.UTF-8", false},
      {"ru_RU.UTF-8x", false},
      {"ru_RU.UTF", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(namesUtf8CharacterSet(c.name), c.utf8) << c.name;
  }
}
