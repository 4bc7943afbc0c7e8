// The console's character set on POSIX comes from the locale that the environment names for
// LC_CTYPE (LC_ALL, then LC_CTYPE, then LANG): the run writes its banner in it, UTF-8 for a UTF-8
// locale, the C locale and a locale that the system does not have.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/end_to_end.h"

namespace {

using ConsoleLocale = EndToEnd;

const char utf8Title[] = u8" Утилита обновления ключа HASP Sentinel.\n";
const char koi8rTitle[] =
    "\x20\xf5\xd4\xc9\xcc\xc9\xd4\xc1\x20\xcf\xc2\xce\xcf\xd7\xcc\xc5"
    "\xce\xc9\xd1\x20\xcb\xcc\xc0\xde\xc1 HASP Sentinel.\n";

TEST_F(ConsoleLocale, BannerIsInTheCharacterSetOfTheLocaleThatTheEnvironmentNames) {
  const struct {
    const char* what;
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    const char* title;
  } cases[] = {
      {"LC_ALL", "ru_RU.KOI8-R", "ru_RU.UTF-8", "ru_RU.UTF-8", koi8rTitle},
      {"LC_ALL before the others", "ru_RU.UTF-8", "ru_RU.KOI8-R", "ru_RU.KOI8-R", utf8Title},
      {"LC_CTYPE without LC_ALL", "", "ru_RU.KOI8-R", "ru_RU.UTF-8", koi8rTitle},
      {"LC_CTYPE before LANG", "", "ru_RU.UTF-8", "ru_RU.KOI8-R", utf8Title},
      {"LANG alone", "", "", "ru_RU.KOI8-R", koi8rTitle},
      {"LANG alone, UTF-8", "", "", "ru_RU.UTF-8", utf8Title},
      {"the C locale", "C", "ru_RU.KOI8-R", "ru_RU.KOI8-R", utf8Title},
      {"no locale named", "", "", "", utf8Title},
      {"a UTF-8 locale that the system lacks", "", "", "xx_YY.UTF-8", utf8Title},
      {"a KOI8-R name that the system lacks", "", "", "xx_YY.KOI8-R", utf8Title},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessOptions options;
    // An empty value unsets the variable.
    options.environment = {{"LC_ALL", c.lcAll}, {"LC_CTYPE", c.lcCtype}, {"LANG", c.lang}};

    const ProcessResult result = run(options);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, std::string(c.title).size()), c.title);
  }
}

}  // namespace
