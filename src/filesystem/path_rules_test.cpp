// Path rules that hold on every platform. Forward slashes separate everywhere, so the shared
// cases use them; backslashes and drive letters are the platform tests' business.
#include "filesystem/path_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_folder.h"

namespace fs = std::filesystem;

namespace {

std::string describe(const PathParts& parts) {
  return "[" + parts.drive + "][" + parts.directory + "][" + parts.fileName + "][" +
         parts.extension + "]";
}

}  // namespace

TEST(PathRules, SplitsIntoDirectoryFileNameAndExtension) {
  struct Case {
    const char* path;
    PathParts parts;
  };
  const Case cases[] = {
      // Directory up to and including the last separator; extension from the last period.
      {"tools/bin/keyfreshen.exe", {"", "tools/bin/", "keyfreshen", ".exe"}},
      {"/opt/tools/keyfreshen.log", {"", "/opt/tools/", "keyfreshen", ".log"}},
      {"archive.tar.gz", {"", "", "archive.tar", ".gz"}},
      {"name.", {"", "", "name", "."}},
      // A period in the directory is not an extension.
      {"v1.2/keyfreshen", {"", "v1.2/", "keyfreshen", ""}},
      {"../keyfreshen", {"", "../", "keyfreshen", ""}},
      // A name that starts with its period is all extension.
      {"dir/.hidden", {"", "dir/", "", ".hidden"}},
      // Parts may be missing, or all of them.
      {"keyfreshen", {"", "", "keyfreshen", ""}},
      {"C2V/", {"", "C2V/", "", ""}},
      {"", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(describe(splitPath(c.path)), describe(c.parts));
    // Joining the parts of a split inserts nothing and gives the path back.
    EXPECT_EQ(joinPath(splitPath(c.path)), c.path);
  }
}

TEST(PathRules, PlacesANameBesideTheExecutable) {
  struct Case {
    const char* programPath;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      // The program's directory and the name's file name and extension.
      {"/opt/tools/keyfreshen", "C2V", "/opt/tools/C2V"},
      {"tools/keyfreshen.exe", "keyfreshen.log", "tools/keyfreshen.log"},
      // Nothing is made absolute: a relative directory stays relative, ".." included.
      {"../tools/keyfreshen.exe", "V2C", "../tools/V2C"},
      // A bare program name, or none, leaves the bare name.
      {"keyfreshen.exe", "C2V", "C2V"},
      {nullptr, "V2C", "V2C"},
      // The name's own directory is dropped.
      {"tools/keyfreshen.exe", "elsewhere/V2C", "tools/V2C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.programPath ? c.programPath : "(null)") + " | " + c.name);
    EXPECT_EQ(pathBesideExecutable(c.programPath, c.name), c.expected);
  }
}

TEST(PathRules, ToBackslashesLeavesTextWithoutSlashesAlone) {
  EXPECT_EQ(toBackslashes(""), "");
  EXPECT_EQ(toBackslashes("keyfreshen.log"), "keyfreshen.log");
}

TEST(PathRules, MakesARelativePathAbsoluteAgainstTheCurrentDirectory) {
  TestFolder folder;
  const std::string sep(1, pathSeparator());
  const std::string work = folder.makeDirectory("work");
  ScopedCurrentDirectory inWork(work);
  const std::string current = fs::current_path().string();
  const std::string parent = fs::path(current).parent_path().string();
  struct Case {
    const char* path;
    std::string absolute;
  };
  const Case cases[] = {
      // The file need not exist.
      {"missing.log", current + sep + "missing.log"},
      // "." and ".." are resolved.
      {"./missing.log", current + sep + "missing.log"},
      {"sub/../missing.log", current + sep + "missing.log"},
      {"../sub/./missing.log", parent + sep + "sub" + sep + "missing.log"},
      // A trailing separator stays.
      {"sub/", current + sep + "sub" + sep},
      // An empty path is the current directory, without a separator at the end.
      {"", current},
      {".", current},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string absolute = "untouched";
    ASSERT_TRUE(makeAbsolutePath(c.path, absolute));
    EXPECT_EQ(absolute, c.absolute);
    // An absolute, normalised path comes back byte for byte: OutputFile relies on it.
    std::string again;
    ASSERT_TRUE(makeAbsolutePath(absolute, again));
    EXPECT_EQ(again, absolute);
  }
}
