// Which folder the program's files are placed from on Windows: the folder of argument word 0,
// made absolute as text, when it holds the running module's file; the module's own folder
// otherwise. The running module is this test program.
#include "identity/program_identity.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "support/test_folder.h"

namespace fs = std::filesystem;

namespace {

std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

TEST(ProgramFolderWin32, IsTheFolderThatHoldsTheRunningModule) {
  char module[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, sizeof module);
  const std::string moduleFile(module, length);
  const std::size_t separator = moduleFile.find_last_of('\\');
  ASSERT_NE(separator, std::string::npos) << moduleFile;
  // "Z:\...\build\windows\" and "identity_tests.exe", as the system names them.
  const std::string moduleFolder = moduleFile.substr(0, separator + 1);
  const std::string fileName = moduleFile.substr(separator + 1);
  const std::string parent = fs::path(moduleFolder).parent_path().parent_path().string();
  const std::string folderName = fs::path(moduleFolder).parent_path().filename().string();

  TestFolder folder;
  fs::copy_file(moduleFile, folder / fileName);

  struct Case {
    std::string programPath;
    std::string expected;
  };
  const Case cases[] = {
      // A bare name: the system looks in several folders, and the module file says which.
      {fileName, moduleFolder},
      {"keyfreshen.exe", moduleFolder},
      {"keyfreshen", moduleFolder},
      // Argument word 0 that names the module file is taken as it is written, made absolute:
      // upper case stays, ".." and "." and doubled or forward separators are resolved as text.
      {upperCase(moduleFile), upperCase(moduleFolder)},
      {parent + "\\" + folderName + "\\..\\" + folderName + "\\.\\\\" + fileName, moduleFolder},
      {replaced(moduleFolder, "\\", "/") + fileName, moduleFolder},
      // A copy of the program is another file; a folder that does not exist holds none.
      {folder.pathOf(fileName), moduleFolder},
      {upperCase(folder.pathOf(fileName)), moduleFolder},
      {folder.pathOf("missing\\" + fileName), moduleFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.programPath);
    EXPECT_EQ(programFolder(c.programPath.c_str()), c.expected);
  }
}
