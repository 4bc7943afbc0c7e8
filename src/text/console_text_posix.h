// The POSIX console conversion, open to tests for character sets that need no installed locale.
#pragma once

#include <string>

// `text` converted by iconv from `fromCodeset` to `toCodeset` into `result`. Where the input
// holds no character of its set, or one that the target lacks, `substitute` (already in the
// target's set) takes the place of `inputUnit` bytes of input (1 for a byte-oriented set, 4 for
// UTF-32) and the conversion goes on. False, with `result` untouched, when iconv knows neither
// pair of sets.
bool convertText(const char* toCodeset, const char* fromCodeset, const std::string& text,
                 std::size_t inputUnit, const std::string& substitute, std::string& result);

// `windows1251Text` (zero-terminated) converted to the character set `codeset`, as iconv names
// it ("UTF-8", "KOI8-R", "CP866", ...). A character the target lacks, or a byte Windows-1251
// leaves undefined, becomes '?'. A codeset that iconv does not know keeps the ASCII characters
// and turns every other byte into '?'.
std::string toCodeset(const char* codeset, const char* windows1251Text);

// The name of the locale whose LC_CTYPE category setlocale(LC_CTYPE, "") takes, from the values
// of LC_ALL, LC_CTYPE and LANG (null where unset): the first that is set and not empty; empty
// when none is, which is the C locale.
std::string environmentLocaleName(const char* lcAll, const char* lcCtype, const char* lang);

// True when the locale name says that its character set is UTF-8, in any of its spellings
// ("ru_RU.UTF-8", "C.utf8", "de_DE.UTF-8@euro"); false for a name without a character set, one
// whose dot stands in its modifier, and a path.
bool namesUtf8CharacterSet(const std::string& localeName);

// The character set of the terminal under the current locale: UTF-8 when the locale's codeset
// is UTF-8 and also in the C/POSIX locale (where the codeset says ASCII but a program started
// without a locale most likely writes to a UTF-8 terminal); otherwise the locale's codeset.
std::string consoleCodeset();
