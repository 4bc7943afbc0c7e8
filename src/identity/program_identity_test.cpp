// On Windows this test program carries the same version resource as keyfreshen.exe, so the
// values below are read from the real resource; elsewhere from the generated header.
#include "identity/program_identity.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

TEST(FormatBuildDate, GivesDayMonthYearAndABlank) {
  struct Case {
    const char* compilerDate;
    const char* expected;
  };
  const Case cases[] = {
      // A single-digit day is written with a leading blank and gets a leading zero.
      {"Mar  4 2020", "04.03.2020 "},
      {"Jan  1 2021", "01.01.2021 "},
      // Two-digit days and the last months of the year.
      {"Dec 25 2019", "25.12.2019 "},
      {"Oct 31 2022", "31.10.2022 "},
      {"Nov 10 2023", "10.11.2023 "},
      // Every month in between, by its English abbreviation.
      {"Feb 29 2024", "29.02.2024 "},
      {"Apr 15 2020", "15.04.2020 "},
      {"May  5 2020", "05.05.2020 "},
      {"Jun 30 2020", "30.06.2020 "},
      {"Jul  7 2020", "07.07.2020 "},
      {"Aug  8 2020", "08.08.2020 "},
      {"Sep  9 2020", "09.09.2020 "},
      // The month is matched whole: a longer or differently cased name is no month.
      {"March  4 2020", "04.00.2020 "},
      {"mar  4 2020", "04.00.2020 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compilerDate);
    EXPECT_EQ(formatBuildDate(c.compilerDate), c.expected);
  }
}

TEST(BuildDateText, HasTheFormDayMonthYearAndABlank) {
  const std::string date = buildDateText();
  ASSERT_EQ(date.size(), 11u) << date;
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[i]))) << date;
  }
  EXPECT_EQ(date[2], '.');
  EXPECT_EQ(date[5], '.');
  EXPECT_EQ(date[10], ' ');
  // A month that no abbreviation matched would come out as "00".
  const int month = std::stoi(date.substr(3, 2));
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
}

TEST(VersionValue, GivesTheProgramsOwnValues) {
  struct Case {
    const char* key;
    std::string expected;
  };
  const Case cases[] = {
      // The two values the banner shows; exactly these bytes, no terminating zero among them.
      {"ProductVersion", std::string("1.00", 4)},
      {"CompanyName", "keyfreshen project"},
      // The others the program carries; the description in Windows-1251 on both builds.
      {"FileDescription", "обновление ключей HASP Sentinel"},
      {"ProductName", "keyfreshen"},
      {"InternalName", "keyfreshen"},
      // Keys are looked up without regard to case, as Windows does.
      {"productversion", "1.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(versionValue(c.key), c.expected);
  }
}

TEST(VersionValue, IsEmptyForAKeyTheProgramLacks) {
  const char* const keys[] = {
      // Misspelt by one letter: left out, added, changed.
      "ProductVersio", "ProductVersions", "ProductVerzion",
      // Entries of the fixed part and the translation list are not string values.
      "FileVersion", "Translation",
      // No key at all.
      "",
  };
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(versionValue(key), "");
  }
  // A known key followed by more than the lookup name holds: cut short, the name could end
  // in separators only and reach the known value.
  EXPECT_EQ(versionValue("ProductVersion" + std::string(600, '\\') + "x"), "");
}
