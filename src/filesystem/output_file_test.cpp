#include "filesystem/output_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "filesystem/path_rules.h"
#include "support/file_faults.h"
#include "support/test_folder.h"

namespace fs = std::filesystem;

namespace {

std::size_t writeText(OutputFile& file, const std::string& text) {
  return file.write(text.data(), text.size());
}

// The descriptor the next opened file gets. The C library hands out the lowest free one, so
// the answer changes exactly when some other file stays open.
int nextDescriptor(const std::string& probePath) {
  std::FILE* probe = std::fopen(probePath.c_str(), "rb");
  if (!probe) return -1;
  const int descriptor = fileno(probe);
  std::fclose(probe);
  return descriptor;
}

}  // namespace

TEST(OutputFile, StoresTheBytesAsTheModeSays) {
  struct Case {
    const char* mode;
    std::string data;
    std::string stored;
  };
  const Case cases[] = {
      // Text mode: each line feed reaches the file as CR LF.
      {"a", "x\ny", "x\r\ny"},
      {"a", "\n\n", "\r\n\r\n"},
      {"a", "Ключ\n", "Ключ\r\n"},
      // ... and every other byte as it is, a carriage return included.
      {"a", "line\r\n", "line\r\r\n"},
      {"a", "no line end", "no line end"},
      {"a", std::string("\0\x1a\r\xff", 4), std::string("\0\x1a\r\xff", 4)},
      // Binary: the bytes unchanged, line ends included.
      {"wb", "x\ny\r\n", "x\ny\r\n"},
      {"wb", "\n\r\n\r", "\n\r\n\r"},
  };
  TestFolder folder;
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " row " + std::to_string(row));
    const std::string path = folder.pathOf("file" + std::to_string(row++));
    OutputFile file(nullptr, path);
    ASSERT_TRUE(file.open(c.mode));
    EXPECT_EQ(file.write(c.data.data(), c.data.size()), c.data.size());
    EXPECT_EQ(readBytes(path), c.stored);
  }
}

TEST(OutputFile, AppendModeAddsEveryWriteAtTheEnd) {
  TestFolder folder;
  const std::string path = folder.writeFile("keyfreshen.log", "old\r\n");
  OutputFile log(nullptr, path);
  ASSERT_TRUE(log.open("a"));
  EXPECT_EQ(writeText(log, "one\n"), 4u);
  // The first write closed the file; the second opens it again with the stored mode.
  EXPECT_EQ(writeText(log, "two\n"), 4u);
  EXPECT_EQ(readBytes(path), "old\r\none\r\ntwo\r\n");
}

TEST(OutputFile, BinaryWriteModeReplacesAnExistingFile) {
  TestFolder folder;
  const std::string path = folder.writeFile("k.c2v", "an older and longer content");
  OutputFile file(nullptr, path);
  ASSERT_TRUE(file.open("wb"));
  EXPECT_EQ(readBytes(path), "");
  EXPECT_EQ(writeText(file, "new"), 3u);
  EXPECT_EQ(readBytes(path), "new");
}

TEST(OutputFile, WriteOnANeverOpenedObjectStoresNothing) {
  TestFolder folder;
  // The construction mode is "rb": an existing file opens for reading only and keeps its bytes...
  const std::string existing = folder.writeFile("existing", "keep");
  OutputFile file(nullptr, existing);
  EXPECT_EQ(writeText(file, "data\n"), 0u);
  EXPECT_EQ(readBytes(existing), "keep");
  // ... and a missing one is not created.
  const std::string missing = folder.pathOf("missing");
  OutputFile absent(nullptr, missing);
  EXPECT_EQ(writeText(absent, "data\n"), 0u);
  EXPECT_FALSE(fs::exists(missing));
}

TEST(OutputFile, WriteAfterAFailedOpenTriesTheNewModeAgain) {
  TestFolder folder;
  // A directory in the file's place makes every opening fail.
  const std::string path = folder.makeDirectory("keyfreshen.log");
  OutputFile log(nullptr, path);
  EXPECT_FALSE(log.open("a"));
  EXPECT_EQ(writeText(log, "first\n"), 0u);
  EXPECT_TRUE(fs::is_directory(path));

  fs::remove(path);
  // The mode of the failed open was kept: text mode, so the line feed becomes CR LF.
  EXPECT_EQ(writeText(log, "second\n"), 7u);
  EXPECT_EQ(readBytes(path), "second\r\n");
}

// A device on which every write fails for lack of space, as on a full disk. Data this small
// would sit in a stream buffer and fail only at closing, unseen; the count shows it instead.
TEST(OutputFile, WriteThatDoesNotReachTheFileIsCountedShort) {
  const TestFolder folder;
  const std::unique_ptr<FullFile> full = makeFullFile(folder.root(), "full");
  if (!full) GTEST_SKIP() << "no file that is always full here";
  OutputFile snapshot(nullptr, full->path());
  ASSERT_TRUE(snapshot.open("wb"));
  EXPECT_EQ(writeText(snapshot, "<hasp_info/>\n"), 0u);
  OutputFile log(nullptr, full->path());
  ASSERT_TRUE(log.open("a"));
  EXPECT_EQ(writeText(log, "line\n"), 0u);
}

TEST(OutputFile, OpenWithoutAModeKeepsTheStoredOne) {
  TestFolder folder;
  const std::string path = folder.pathOf("file");
  OutputFile file(nullptr, path);
  ASSERT_TRUE(file.open("a"));
  ASSERT_TRUE(file.open(nullptr));
  EXPECT_EQ(writeText(file, "x\n"), 2u);
  EXPECT_EQ(readBytes(path), "x\r\n");
}

TEST(OutputFile, HoldsAtMostOneStreamAndNoneAfterAWrite) {
  TestFolder folder;
  const std::string probe = folder.writeFile("probe", "");
  const std::string path = folder.pathOf("file");
  const int nothingOpen = nextDescriptor(probe);
  ASSERT_GE(nothingOpen, 0);
  {
    OutputFile file(nullptr, path);
    ASSERT_TRUE(file.open("wb"));
    const int oneOpen = nextDescriptor(probe);
    EXPECT_NE(oneOpen, nothingOpen);
    // Opening an open object closes its old stream first, whatever the modes.
    ASSERT_TRUE(file.open("a"));
    ASSERT_TRUE(file.open("wb"));
    EXPECT_EQ(nextDescriptor(probe), oneOpen);
    // A write closes the file after writing.
    EXPECT_EQ(writeText(file, "x"), 1u);
    EXPECT_EQ(nextDescriptor(probe), nothingOpen);
    // A failed open leaves nothing open either.
    ASSERT_TRUE(file.open("wb"));
    fs::create_directory(folder.pathOf("blocked"));
    OutputFile blocked(nullptr, folder.pathOf("blocked"));
    EXPECT_FALSE(blocked.open("a"));
    EXPECT_EQ(nextDescriptor(probe), oneOpen);
  }
  // The end of the object's life closes the stream it still had open.
  EXPECT_EQ(nextDescriptor(probe), nothingOpen);
}

TEST(OutputFile, ConstructionNeitherOpensNorCreatesTheFile) {
  TestFolder folder;
  const std::string path = folder.pathOf("keyfreshen.log");
  OutputFile log(nullptr, path);
  EXPECT_EQ(log.path(), path);
  EXPECT_FALSE(fs::exists(path));
}

TEST(OutputFile, PlacesARelativeNameBesideTheProgram) {
  TestFolder folder;
  const std::string sep(1, pathSeparator());
  const std::string tools = folder.makeDirectory("tools");
  const std::string work = folder.makeDirectory("work");
  ScopedCurrentDirectory inWork(work);
  const std::string current = fs::current_path().string();
  struct Case {
    std::string programPath;
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      // An absolute program path, from another current directory; '/' serves as well.
      {tools + sep + "keyfreshen.exe", "keyfreshen.log", tools + sep + "keyfreshen.log"},
      {tools + "/keyfreshen.exe", "keyfreshen.log", tools + sep + "keyfreshen.log"},
      // A relative program path with a directory part gives an absolute path all the same.
      {".." + sep + "tools" + sep + "keyfreshen.exe", "keyfreshen.log",
       fs::path(current).parent_path().string() + sep + "tools" + sep + "keyfreshen.log"},
      {"." + sep + "keyfreshen.exe", "keyfreshen.log", current + sep + "keyfreshen.log"},
      // The bare program name: the current directory, one separator, the name.
      {"keyfreshen.exe", "keyfreshen.log", current + sep + "keyfreshen.log"},
      // A relative name keeps its own directory part below the program's directory.
      {tools + sep + "keyfreshen.exe", "C2V" + sep + "k.c2v",
       tools + sep + "C2V" + sep + "k.c2v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.programPath + " | " + c.name);
    EXPECT_EQ(OutputFile(c.programPath.c_str(), c.name).path(), c.expected);
  }
}

TEST(OutputFile, KeepsANameThatIsAlreadyAFullPath) {
  TestFolder folder;
  const std::string sep(1, pathSeparator());
  const std::string full = folder.pathOf("C2V") + sep + "k_1.c2v";
  EXPECT_EQ(OutputFile(nullptr, full).path(), full);
  EXPECT_EQ(OutputFile((folder.pathOf("tools") + sep + "keyfreshen.exe").c_str(), full).path(), full);
}

TEST(OutputFile, KeepsTheFolderOfAFullPathThatIsNotInNormalForm) {
  // The C2V file's name is made from the program path as it was typed, "." and ".." segments
  // and doubled separators included (a batch file's "%~dp0\\keyfreshen.exe").
  TestFolder folder;
  const std::string sep(1, pathSeparator());
  const std::string root = folder.path();
  const std::string expected = root + sep + "C2V" + sep + "k.c2v";
  const std::string names[] = {
      root + sep + sep + "C2V" + sep + "k.c2v",
      root + sep + "." + sep + "C2V" + sep + sep + "k.c2v",
      root + sep + "tools" + sep + ".." + sep + "C2V" + sep + "k.c2v",
      root + "/tools/./../C2V/k.c2v",
  };
  ScopedCurrentDirectory inFolder(folder.makeDirectory("work"));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OutputFile(nullptr, name).path(), expected);
    EXPECT_EQ(OutputFile((root + sep + "keyfreshen.exe").c_str(), name).path(), expected);
  }
}

TEST(OutputFile, AnchorsARelativeNameAtTheCurrentDirectoryWithoutAProgramPath) {
  TestFolder folder;
  const std::string sep(1, pathSeparator());
  ScopedCurrentDirectory inFolder(folder.path());
  const std::string current = fs::current_path().string();
  EXPECT_EQ(OutputFile(nullptr, "C2V" + sep + "k.c2v").path(),
            current + sep + "C2V" + sep + "k.c2v");
  EXPECT_EQ(OutputFile(nullptr, "keyfreshen.log").path(), current + sep + "keyfreshen.log");
}

TEST(LogBytes, EachLineFeedIsStoredAsCrLf) {
  EXPECT_EQ(toLogBytes("a\nb\r\n\n"), "a\r\nb\r\r\n\r\n");
  EXPECT_EQ(toLogBytes(""), "");
}
