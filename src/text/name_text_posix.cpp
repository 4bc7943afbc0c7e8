// On POSIX a name's bytes are in the locale's character set: converted through UTF-32, so that a
// character without a Windows-1251 form becomes one '?' however many bytes it takes.
#include "text/name_text.h"

#include <algorithm>

#include "text/console_text_posix.h"

std::string toWindows1251Name(const std::string& fileSystemText) {
  const bool isAscii = std::all_of(fileSystemText.begin(), fileSystemText.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (isAscii) return fileSystemText;

  const std::string codeset = consoleCodeset();
  std::string utf32Text;
  std::string windows1251Text;
  if (convertText("UTF-32LE", codeset.c_str(), fileSystemText, 1, std::string("?\0\0\0", 4),
                  utf32Text) &&
      convertText("CP1251", "UTF-32LE", utf32Text, 4, "?", windows1251Text)) {
    return windows1251Text;
  }
  // Without a converter only the ASCII characters are known.
  std::string result = fileSystemText;
  for (char& c : result) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return result;
}
