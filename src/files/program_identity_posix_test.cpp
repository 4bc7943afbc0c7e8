// Where a program started by a bare name lies on POSIX: along PATH, as the shell found it.
#include "files/program_identity.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/scoped_environment.h"
#include "support/test_folder.h"

TEST(ProgramFilePathPosix, FindsABareNameAlongPathAsTheShellDoes) {
  TestFolder folder;
  folder.makeDirectory("plain");
  folder.writeFile("plain/keyfreshen", "not executable");
  folder.makeDirectory("folder");
  folder.makeDirectory("folder/keyfreshen");
  folder.makeDirectory("tools");
  const std::string program = folder.writeFile("tools/keyfreshen", "#!/bin/sh\n");
  chmod(program.c_str(), 0755);
  folder.makeDirectory("later");
  const std::string later = folder.writeFile("later/keyfreshen", "#!/bin/sh\n");
  chmod(later.c_str(), 0755);
  const std::string plain = folder.pathOf("plain");
  const std::string directory = folder.pathOf("folder");
  const std::string tools = folder.pathOf("tools");

  struct Case {
    std::string path;  // PATH; "unset" removes it
    const char* programPath;
    std::string expected;
  };
  const Case cases[] = {
      // Entries that hold no executable file of the name are passed over; the first one wins.
      {plain + ":" + directory + ":" + tools + ":" + folder.pathOf("later"), "keyfreshen",
       tools + "/keyfreshen"},
      // Not found, or no PATH at all: the bare name stays and stands for the current directory.
      {plain, "keyfreshen", "keyfreshen"},
      {"unset", "keyfreshen", "keyfreshen"},
      // A path with a directory part is taken as it is, in whatever form, never looked up.
      {tools, "./keyfreshen", "./keyfreshen"},
      {tools, "../x//./keyfreshen", "../x//./keyfreshen"},
      {tools, "/opt/x/../keyfreshen", "/opt/x/../keyfreshen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " | " + c.programPath);
    ScopedEnvironment path("PATH", c.path == "unset" ? nullptr : c.path.c_str());
    EXPECT_EQ(programFilePath(c.programPath), c.expected);
  }
}

TEST(ProgramFilePathPosix, AnEmptyPathEntryIsTheCurrentDirectory) {
  TestFolder folder;
  const std::string program = folder.writeFile("keyfreshen", "#!/bin/sh\n");
  chmod(program.c_str(), 0755);
  ScopedCurrentDirectory inFolder(folder.root());
  ScopedEnvironment path("PATH", "/nonexistent::/also-nonexistent");
  EXPECT_EQ(programFilePath("keyfreshen"), "./keyfreshen");
}
