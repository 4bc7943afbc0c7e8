// Which folder the program's files are placed from on POSIX: the folder of argument word 0,
// resolved through the file system, when it holds the running file; the running file's own
// folder otherwise. The running file is this test program; links to it stand in for the program.
#include "identity/program_identity.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/scoped_environment.h"
#include "support/test_folder.h"

namespace fs = std::filesystem;

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

TEST(ProgramFolderPosix, IsTheFolderThatHoldsTheRunningFile) {
  TestFolder folder;
  const std::string root = fs::canonical(folder.root()).string();
  const fs::path running = fs::canonical("/proc/self/exe");
  const std::string runningFolder = running.parent_path().string() + "/";
  // real/keyfreshen is the running file under another name; exp/link leads into real/sub.
  folder.makeDirectory("real");
  folder.makeDirectory("real/sub");
  fs::create_symlink(running, folder / "real/keyfreshen");
  folder.makeDirectory("exp");
  fs::create_directory_symlink(root + "/real/sub", folder / "exp/link");
  folder.makeDirectory("links");
  fs::create_symlink(root + "/real/keyfreshen", folder / "links/keyfreshen");
  // The same bytes in another file, as a second installation of the program would be.
  folder.makeDirectory("copy");
  fs::copy_file(running, folder / "copy/keyfreshen");
  chmod((root + "/copy/keyfreshen").c_str(), 0755);
  folder.makeDirectory("plain");
  folder.writeFile("plain/keyfreshen", "not executable");

  struct Case {
    const char* programPath;   // "{root}" is the test folder
    const char* path;          // PATH; "unset" removes it
    const char* workingFolder; // below the test folder
    const char* expected;      // "{root}", "{running}" for the running file's folder
  };
  const Case cases[] = {
      // The kernel follows exp/link before it climbs: the file that runs is real/keyfreshen.
      {"{root}/exp/link/../keyfreshen", "unset", "", "{root}/real/"},
      {"../exp/link/../keyfreshen", "unset", "copy", "{root}/real/"},
      {"{root}/real/./sub/..//keyfreshen", "unset", "", "{root}/real/"},
      // A symbolic link to the program counts as lying in its own folder.
      {"{root}/links/keyfreshen", "unset", "", "{root}/links/"},
      // Argument word 0 names another file (exec -a, a launcher) or none: the running file's.
      {"{root}/copy/keyfreshen", "unset", "", "{running}"},
      {"{root}/missing/keyfreshen", "unset", "", "{running}"},
      {"{root}/real/sub/keyfreshen", "unset", "", "{running}"},
      // A bare name: the first folder along PATH that holds the running file.
      {"keyfreshen", "{root}/copy:{root}/plain:{root}/real:{root}/links", "", "{root}/real/"},
      {"keyfreshen", "{root}/copy", "", "{running}"},
      {"keyfreshen", "unset", "real", "{running}"},
      // An empty entry stands for the current directory.
      {"keyfreshen", "/nonexistent::/also-nonexistent", "real", "{root}/real/"},
      {"keyfreshen", "/nonexistent::/also-nonexistent", "copy", "{running}"},
  };
  for (const Case& c : cases) {
    const std::string programPath = replaced(c.programPath, "{root}", root);
    const std::string path = replaced(c.path, "{root}", root);
    SCOPED_TRACE(programPath + " | PATH=" + path + " | in " + c.workingFolder);
    ScopedCurrentDirectory inFolder(folder / c.workingFolder);
    ScopedEnvironment searchPath("PATH", path == "unset" ? nullptr : path.c_str());
    EXPECT_EQ(programFolder(programPath.c_str()),
              replaced(replaced(c.expected, "{root}", root), "{running}", runningFolder));
  }
}
