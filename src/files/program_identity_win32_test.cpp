// Where a program started by a bare name lies on Windows: its own module file.
#include "files/program_identity.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TEST(ProgramFilePathWin32, TakesTheModuleFileForABareName) {
  // The name is not looked up: the system may have found it in any of several folders.
  for (const char* bareName : {"files_tests.exe", "files_tests", "keyfreshen.exe"}) {
    SCOPED_TRACE(bareName);
    const std::string path = lowerCase(programFilePath(bareName));
    ASSERT_GE(path.size(), 18u) << path;
    EXPECT_EQ(path.substr(path.size() - 16), "\\files_tests.exe");
    EXPECT_EQ(path[1], ':');
  }
}

TEST(ProgramFilePathWin32, TakesAPathWithADirectoryOrDriveAsItIs) {
  for (const char* programPath : {"C:\\tools\\\\keyfreshen.exe", ".\\keyfreshen.exe",
                                  "..\\tools\\.\\keyfreshen.exe", "C:/tools/keyfreshen.exe",
                                  "C:keyfreshen.exe", "\\tools\\keyfreshen.exe"}) {
    SCOPED_TRACE(programPath);
    EXPECT_EQ(programFilePath(programPath), programPath);
  }
}
