// POSIX path rules: only '/' separates, there are no drives, absolute paths are made lexically.
#include "filesystem/path_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "filesystem/output_file.h"

TEST(PathRulesPosix, TakesBackslashAndColonAsOrdinaryCharacters) {
  struct Case {
    const char* path;
    const char* directory;
    const char* fileName;
    const char* extension;
  };
  const Case cases[] = {
      {"tools\\keyfreshen.exe", "", "tools\\keyfreshen", ".exe"},
      {"D:\\tools\\keyfreshen.exe", "", "D:\\tools\\keyfreshen", ".exe"},
      {"D:keyfreshen.exe", "", "D:keyfreshen", ".exe"},
      {"D:/tools/keyfreshen.exe", "D:/tools/", "keyfreshen", ".exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const PathParts parts = splitPath(c.path);
    EXPECT_EQ(parts.drive, "");
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.fileName, c.fileName);
    EXPECT_EQ(parts.extension, c.extension);
  }
  // A program path whose only separators are backslashes is a bare name.
  EXPECT_EQ(pathBesideExecutable("tools\\keyfreshen", "C2V"), "C2V");
}

TEST(PathRulesPosix, ToBackslashesLeavesThePathAsItIs) {
  EXPECT_EQ(toBackslashes("/opt/tools/C2V"), "/opt/tools/C2V");
  EXPECT_EQ(toBackslashes("a\\b/c"), "a\\b/c");
}

TEST(PathRulesPosix, MakesAbsolutePathsLexically) {
  struct Case {
    const char* path;
    const char* absolute;
  };
  const Case cases[] = {
      // "." and ".." resolved without looking at the disk.
      {"/opt/tools/../keys/./k.c2v", "/opt/keys/k.c2v"},
      {"/opt/tools/..", "/opt"},
      {"/opt/tools/.", "/opt/tools"},
      // Nothing goes above the root.
      {"/../../k.log", "/k.log"},
      {"/..", "/"},
      {"/", "/"},
      // Repeated separators fold into one; a trailing one stays.
      {"//opt///tools//", "/opt/tools/"},
      {"/opt/tools/", "/opt/tools/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string absolute;
    ASSERT_TRUE(makeAbsolutePath(c.path, absolute));
    EXPECT_EQ(absolute, c.absolute);
  }
}

TEST(PathRulesPosix, FailsWhenTheResultDoesNotFitAPath) {
  // PATH_MAX is 4,096 bytes with the terminating zero: 4,095 characters fit, 4,096 do not.
  std::string absolute = "untouched";
  EXPECT_TRUE(makeAbsolutePath("/" + std::string(4094, 'a'), absolute));
  EXPECT_EQ(absolute.size(), 4095u);
  absolute = "untouched";
  EXPECT_FALSE(makeAbsolutePath("/" + std::string(4095, 'a'), absolute));
  EXPECT_EQ(absolute, "untouched");
  // What counts is the result, after ".." is resolved.
  EXPECT_TRUE(makeAbsolutePath("/" + std::string(4095, 'a') + "/../k", absolute));
  EXPECT_EQ(absolute, "/k");
}

TEST(PathRulesPosix, OutputFileSitsBesideAnAbsoluteProgramPath) {
  EXPECT_EQ(OutputFile("/opt/tools/keyfreshen", "keyfreshen.log").path(),
            "/opt/tools/keyfreshen.log");
  EXPECT_EQ(OutputFile("/opt/tools/../bin/keyfreshen", "keyfreshen.log").path(),
            "/opt/bin/keyfreshen.log");
  // A full name keeps its place in normal form, never below the base directory.
  EXPECT_EQ(OutputFile("/opt/tools/keyfreshen", "/opt/C2V/../k.c2v").path(), "/opt/k.c2v");
  EXPECT_EQ(OutputFile("/opt/tools/keyfreshen", "/opt/C2V/k.c2v").path(), "/opt/C2V/k.c2v");
}

TEST(PathRulesPosix, OnlyALeadingSlashRootsAPath) {
  const std::pair<const char*, bool> cases[] = {
      {"/opt/tools/keyfreshen", true},
      {"//opt//tools/./keyfreshen", true},
      {"/", true},
      {"keyfreshen", false},
      {"./keyfreshen", false},
      {"../tools/keyfreshen", false},
      {"", false},
      // Windows' forms are ordinary names here.
      {"\\tools\\keyfreshen", false},
      {"C:\\tools\\keyfreshen.exe", false},
  };
  for (const auto& [path, rooted] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(isRootedPath(path), rooted);
  }
}
