// The console's form of a text on POSIX, which has no OEM code page: the terminal's character
// set as the current locale names it, reached through iconv (UTF-8 through a table of our own).
#include "text/console_text_posix.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <iconv.h>
#include <langinfo.h>

#include "text/console_text.h"

namespace {

const char substitute = '?';

bool isUtf8Name(const char* codeset) {
  // Spellings differ between systems: "UTF-8", "utf8", "UTF8".
  std::string letters;
  for (const char* c = codeset; *c; ++c) {
    if (*c == '-' || *c == '_') continue;
    letters += *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
  }
  return letters == "utf8";
}

std::string asciiOnly(const char* text) {
  std::string result = text;
  for (char& c : result) {
    if (static_cast<unsigned char>(c) >= 0x80) c = substitute;
  }
  return result;
}

// The characters of Windows-1251's bytes 0x80 to 0xBF; 0 for 0x98, the one byte that it leaves
// undefined. From 0xC0 on come the 64 letters А to я in Unicode's order, U+0410 to U+044F.
const char16_t windows1251SignsAndRareLetters[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0,      0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// A UTF-8 console is the common case, and there the program converts by the table above: for it
// iconv would find and load a conversion module, a shared library, at every start, which is a
// good part of what a short run costs beyond an empty program. The result is iconv's, byte for
// byte, the undefined byte included.
std::string windows1251ToUtf8(const char* text) {
  std::string result;
  for (const char* c = text; *c; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte < 0x80) {
      result += *c;
      continue;
    }
    const char16_t character = byte >= 0xC0 ? static_cast<char16_t>(0x0410 + (byte - 0xC0))
                                             : windows1251SignsAndRareLetters[byte - 0x80];
    if (character == 0) {
      result += substitute;
    } else if (character < 0x800) {
      result += static_cast<char>(0xC0 | (character >> 6));
      result += static_cast<char>(0x80 | (character & 0x3F));
    } else {
      result += static_cast<char>(0xE0 | (character >> 12));
      result += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (character & 0x3F));
    }
  }
  return result;
}

// Owns an iconv descriptor, so that it is closed on every path.
class Converter {
 public:
  Converter(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
  ~Converter() {
    if (isOpen()) iconv_close(descriptor_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool isOpen() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return descriptor_; }

 private:
  iconv_t descriptor_;
};

// The descriptor that converts `from` to `to`, opened at its first use and kept for the
// thread's life: opening one finds and sets up a conversion module, which costs more than
// converting a line. Per thread, since a descriptor carries the state of the conversion in
// progress. None (-1) when iconv knows neither set of the pair.
iconv_t converterFor(const char* to, const char* from) {
  struct Opened {
    std::string to;
    std::string from;
    std::unique_ptr<Converter> converter;
  };
  thread_local std::vector<Opened> opened;
  for (const Opened& entry : opened) {
    if (entry.to == to && entry.from == from) return entry.converter->get();
  }
  auto converter = std::make_unique<Converter>(to, from);
  if (!converter->isOpen()) return reinterpret_cast<iconv_t>(-1);
  opened.push_back({to, from, std::move(converter)});
  return opened.back().converter->get();
}

}  // namespace

bool convertText(const char* toCodeset, const char* fromCodeset, const std::string& text,
                 std::size_t inputUnit, const std::string& substitute, std::string& result) {
  const iconv_t converter = converterFor(toCodeset, fromCodeset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  // Every conversion starts in the initial shift state, whatever the one before it left.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);

  result.clear();
  char* in = const_cast<char*>(text.data());  // iconv's prototype lacks const; it only reads
  std::size_t inLeft = text.size();
  char chunk[256];
  while (inLeft > 0) {
    char* out = chunk;
    std::size_t outLeft = sizeof chunk;
    const std::size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    result.append(chunk, static_cast<std::size_t>(out - chunk));
    if (converted == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // EILSEQ: the target lacks the character, or the input is no character of its set;
      // EINVAL: the input ends inside a character.
      result += substitute;
      const std::size_t skipped = inLeft < inputUnit ? inLeft : inputUnit;
      in += skipped;
      inLeft -= skipped;
    }
  }
  // Return a stateful target to its initial shift state.
  char* out = chunk;
  std::size_t outLeft = sizeof chunk;
  iconv(converter, nullptr, nullptr, &out, &outLeft);
  result.append(chunk, static_cast<std::size_t>(out - chunk));
  return true;
}

std::string toCodeset(const char* codeset, const char* windows1251Text) {
  if (isUtf8Name(codeset)) return windows1251ToUtf8(windows1251Text);
  std::string result;
  if (!convertText(codeset, "CP1251", windows1251Text, 1, std::string(1, substitute), result)) {
    return asciiOnly(windows1251Text);
  }
  return result;
}

std::string environmentLocaleName(const char* lcAll, const char* lcCtype, const char* lang) {
  for (const char* name : {lcAll, lcCtype, lang}) {
    if (name && *name) return name;
  }
  return "";
}

bool namesUtf8CharacterSet(const std::string& localeName) {
  // A path names a locale's folder, whatever its last part says.
  if (localeName.find('/') != std::string::npos) return false;
  // language[_territory][.codeset][@modifier]: a dot after the '@' belongs to the modifier.
  const std::string beforeModifier = localeName.substr(0, localeName.find('@'));
  const std::size_t dot = beforeModifier.find('.');
  return dot != std::string::npos && isUtf8Name(beforeModifier.substr(dot + 1).c_str());
}

void takeUsersCharacterSet() {
  // A locale whose name says UTF-8 gives the console UTF-8 whether the system has it or not: one
  // that it has holds that character set (the C library refuses a locale folder whose files hold
  // another than the one its name says, and locale-gen names the locales it makes by theirs), and
  // without it setlocale fails and the program stays in the C locale, whose console text is UTF-8
  // too (consoleCodeset). Loading it (the locale archive, the alias file, the locale's own files:
  // some 20 system calls and three memory maps) cost some 100 microseconds of processor time a
  // start where this was measured, on a machine where /bin/true takes 650, for no other effect: the
  // program's few character tests (tolower, toupper, isxdigit) compare with ASCII letters and
  // digits only.
  const std::string name =
      environmentLocaleName(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  if (namesUtf8CharacterSet(name)) return;
  std::setlocale(LC_CTYPE, "");
}

std::string consoleCodeset() {
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  if (locale && (std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)) {
    return "UTF-8";
  }
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || !*codeset || isUtf8Name(codeset)) return "UTF-8";
  return codeset;
}

std::string convertForConsole(char* buffer) {
  return toCodeset(consoleCodeset().c_str(), buffer);
}
