// The console's form of a text on POSIX, which has no OEM code page: the terminal's character
// set as the current locale names it, reached through iconv.
#include "text/console_text_posix.h"

#include <cerrno>
#include <clocale>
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
  std::string result;
  if (!convertText(codeset, "CP1251", windows1251Text, 1, std::string(1, substitute), result)) {
    return asciiOnly(windows1251Text);
  }
  return result;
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
