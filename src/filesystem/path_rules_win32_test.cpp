// Windows path rules: the C runtime's, with drive letters, both slashes as separators and
// _fullpath's absolute paths.
#include "filesystem/path_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "filesystem/output_file.h"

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
  // A full name keeps its place, in normal form whatever form it came in; it never goes below
  // the base directory.
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"E:\\C2V\\k.c2v", "E:\\C2V\\k.c2v"},
      {"E:/C2V/k.c2v", "E:\\C2V\\k.c2v"},
      // From a batch file's "%~dp0\\keyfreshen.exe": a doubled separator.
      {"E:\\tools\\\\C2V\\k.c2v", "E:\\tools\\C2V\\k.c2v"},
      {"E:\\tools\\.\\..\\keys\\C2V\\k.c2v", "E:\\keys\\C2V\\k.c2v"},
      {"e:/tools//C2V/./k.c2v", "e:\\tools\\C2V\\k.c2v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OutputFile("D:\\tools\\keyfreshen.exe", c.name).path(), c.expected);
    EXPECT_EQ(OutputFile(nullptr, c.name).path(), c.expected);
  }
}

TEST(PathRulesWin32, ADriveOrALeadingSeparatorRootsAPath) {
  const std::pair<const char*, bool> cases[] = {
      {"C:\\tools\\keyfreshen.exe", true},
      {"c:/tools/keyfreshen.exe", true},
      {"C:\\tools\\\\keyfreshen.exe", true},
      // The current drive's root, a share, a drive's own current directory.
      {"\\tools\\keyfreshen.exe", true},
      {"/tools/keyfreshen.exe", true},
      {"\\\\server\\share\\keyfreshen.exe", true},
      {"C:keyfreshen.exe", true},
      {"keyfreshen.exe", false},
      {".\\keyfreshen.exe", false},
      {"..\\tools\\keyfreshen.exe", false},
      {"tools/keyfreshen.exe", false},
      {"", false},
  };
  for (const auto& [path, rooted] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(isRootedPath(path), rooted);
  }
}

TEST(PathRulesWin32, OutputFileResolvesARootWithoutADriveOnTheCurrentDrive) {
  std::string current;
  ASSERT_TRUE(makeAbsolutePath("", current));
  const std::string drive = current.substr(0, 2);
  EXPECT_EQ(OutputFile(nullptr, "\\keys\\\\C2V\\k.c2v").path(), drive + "\\keys\\C2V\\k.c2v");
  EXPECT_EQ(OutputFile("D:\\tools\\keyfreshen.exe", "\\keys\\k.c2v").path(),
            drive + "\\keys\\k.c2v");
}
