// Windows path rules: the C runtime's, with drive letters, both slashes as separators and
// _fullpath's absolute paths.
#include "files/path_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "files/output_file.h"

namespace {

std::string describe(const PathParts& parts) {
  return "[" + parts.drive + "][" + parts.directory + "][" + parts.fileName + "][" +
         parts.extension + "]";
}

}  // namespace

TEST(PathRulesWin32, SplitsDriveAndBothKindsOfSlash) {
  struct Case {
    const char* path;
    PathParts parts;
  };
  const Case cases[] = {
      // A drive is the first two characters when the second is a colon.
      {"D:\\tools\\keyfreshen.exe", {"D:", "\\tools\\", "keyfreshen", ".exe"}},
      {"D:keyfreshen.exe", {"D:", "", "keyfreshen", ".exe"}},
      {"D:", {"D:", "", "", ""}},
      // Backslash and slash both separate, in any mix.
      {"..\\tools\\keyfreshen.exe", {"", "..\\tools\\", "keyfreshen", ".exe"}},
      {"D:/tools\\bin/keyfreshen.exe", {"D:", "/tools\\bin/", "keyfreshen", ".exe"}},
      {"tools\\v1.2\\keyfreshen", {"", "tools\\v1.2\\", "keyfreshen", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(describe(splitPath(c.path)), describe(c.parts));
    EXPECT_EQ(joinPath(splitPath(c.path)), c.path);
  }
}

TEST(PathRulesWin32, PlacesANameBesideADriveLetterProgramPath) {
  EXPECT_EQ(pathBesideExecutable("D:\\tools\\keyfreshen.exe", "C2V"), "D:\\tools\\C2V");
  EXPECT_EQ(pathBesideExecutable("D:keyfreshen.exe", "V2C"), "D:V2C");
  EXPECT_EQ(pathBesideExecutable("..\\tools\\keyfreshen.exe", "V2C"), "..\\tools\\V2C");
  EXPECT_EQ(pathBesideExecutable("D:\\tools\\keyfreshen.exe", "E:\\other\\C2V"), "D:\\tools\\C2V");
  // Written with forward slashes, the subdirectory path gets backslashes only.
  EXPECT_EQ(toBackslashes(pathBesideExecutable("D:/tools/keyfreshen.exe", "C2V")),
            "D:\\tools\\C2V");
}

TEST(PathRulesWin32, ToBackslashesTurnsEverySlash) {
  EXPECT_EQ(toBackslashes("D:/tools/C2V"), "D:\\tools\\C2V");
  EXPECT_EQ(toBackslashes("a\\b/c//"), "a\\b\\c\\\\");
}

TEST(PathRulesWin32, MakesAbsolutePathsWithTheRuntime) {
  struct Case {
    const char* path;
    const char* absolute;
  };
  const Case cases[] = {
      // "." and ".." resolved; the drive need not exist, nor the file.
      {"Q:\\tools\\..\\keys\\.\\k.c2v", "Q:\\keys\\k.c2v"},
      {"Q:\\..\\k.log", "Q:\\k.log"},
      // Forward slashes become backslashes.
      {"Q:/tools/keyfreshen.log", "Q:\\tools\\keyfreshen.log"},
      // A trailing separator stays; the root keeps its own.
      {"Q:\\tools\\", "Q:\\tools\\"},
      {"Q:\\", "Q:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string absolute;
    ASSERT_TRUE(makeAbsolutePath(c.path, absolute));
    EXPECT_EQ(absolute, c.absolute);
  }
}

TEST(PathRulesWin32, FailsWhenTheResultDoesNotFit260Bytes) {
  // "Q:\" and the name: 259 characters fit with the terminating zero, 260 do not.
  std::string absolute = "untouched";
  EXPECT_TRUE(makeAbsolutePath("Q:\\" + std::string(256, 'a'), absolute));
  EXPECT_EQ(absolute.size(), 259u);
  absolute = "untouched";
  EXPECT_FALSE(makeAbsolutePath("Q:\\" + std::string(257, 'a'), absolute));
  EXPECT_EQ(absolute, "untouched");
}

TEST(PathRulesWin32, OutputFileSitsBesideADriveLetterProgramPath) {
  // Whatever the current directory is.
  EXPECT_EQ(OutputFile("D:\\tools\\keyfreshen.exe", "keyfreshen.log").path(),
            "D:\\tools\\keyfreshen.log");
  EXPECT_EQ(OutputFile("D:/tools/keyfreshen.exe", "keyfreshen.log").path(),
            "D:\\tools\\keyfreshen.log");
  // A full name stays as it is; with forward slashes it is not normalised and goes below the
  // base directory like a relative one.
  EXPECT_EQ(OutputFile("D:\\tools\\keyfreshen.exe", "E:\\C2V\\k.c2v").path(), "E:\\C2V\\k.c2v");
  EXPECT_EQ(OutputFile(nullptr, "E:\\C2V\\k.c2v").path(), "E:\\C2V\\k.c2v");
  EXPECT_EQ(OutputFile("D:\\tools\\keyfreshen.exe", "E:/C2V/k.c2v").path(),
            "D:\\tools\\E:/C2V/k.c2v");
}
