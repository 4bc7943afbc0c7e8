// End-to-end tests of names that must mean their file. The program's folder is the one that
// holds the file that runs, however argument word 0 names it: through a symbolic link, with a
// decoy of the same name along PATH or at the path a launcher gives (natively), or spelt beyond
// the ANSI code page (under wine). An update named beyond the code page opens its own file and
// never one that its ANSI spelling names. Every run that changes the key leaves a C2V file with
// the key's new state.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/console_corpus.h"
#include "support/end_to_end.h"
#include "support/file_faults.h"

namespace fs = std::filesystem;

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class Names : public EndToEnd {
 protected:
  // Issues an update for this key with the feature `feature` into `file`.
  void issueInto(const fs::path& file, const std::string& feature,
                 const std::string& counter = "1") {
    fs::create_directories(file.parent_path());
    simkey({"issue", keyFile_.string(), file.string(), "--counter", counter, "--feature", feature});
  }

  // A file of the program's name that is not the file that runs (the simulated key's program,
  // which carries no version information), with an update of its own that must never reach the
  // key.
  void makeDecoy(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(simkeyProgram_, folder / program_.filename());
    issueInto(folder / "V2C" / "update.v2c", "99");
  }

  // Nothing of a run is in `folder`: no log, no "C2V".
  void expectUntouched(const fs::path& folder) {
    SCOPED_TRACE(folder.u8string());
    EXPECT_FALSE(fs::exists(folder / "keyfreshen.log"));
    EXPECT_FALSE(fs::exists(folder / "C2V"));
  }

  // The key holds update.v2c with feature 7 and nothing else, and the newest C2V file says so.
  void expectInstalledFromTheProgramsFolder(const ProcessResult& result,
                                            const std::string& shownFolder) {
    EXPECT_EQ(result.exitCode, 0);
    // The C2V file is named from the same folder as the log.
    const std::vector<std::string> names = snapshotNames();
    ASSERT_EQ(names.size(), 1u);
    const std::string record = u8" Состояние ключа записано в файл \"" + shownFolder + "C2V" +
                               std::string(1, fs::path::preferred_separator) + names[0] + "\"\n";
    EXPECT_EQ(result.out, consoleBytes(bannerText(shownBuildDate(result.out)) +
                                       u8"---- Лог файл :\"" + shownFolder + "keyfreshen.log\" \n" +
                                       installed("update.v2c") + record));
    EXPECT_TRUE(logIs(log(), {u8" Ищется обновление для ключа с id=123456789\n" +
                              installed("update.v2c") + record}));
    const std::string state = keyState();
    EXPECT_NE(state.find("<feature id=\"7\" />"), std::string::npos) << state;
    EXPECT_EQ(state.find("<feature id=\"99\" />"), std::string::npos) << state;
    EXPECT_EQ(onlySnapshot(), state);
  }
};

// POSIX: the folder of argument word 0 is resolved through the file system and taken only when
// it holds the running file; otherwise the running file's own folder.
TEST_F(Names, EveryFileLandsInTheFolderThatHoldsTheRunningFile) {
  if (isWindowsBuild()) GTEST_SKIP() << "symbolic links, PATH and exec -a of POSIX";
  const struct {
    const char* what;
    const char* program;   // the file the system is given; "{case}" is the case's folder
    const char* argv0;     // argument word 0 as the program sees it
    const char* workingFolder;
    const char* path;      // PATH, or "" to leave it as it is
    const char* expected;  // the folder that holds the log, "V2C" and "C2V"
  } cases[] = {
      // real/keyfreshen runs: the kernel follows exp/link to real/sub before it climbs.
      {"climbing out of a linked folder", "{case}/exp/link/../keyfreshen",
       "{case}/exp/link/../keyfreshen", "", "", "real"},
      // A symbolic link to the program file counts as lying in its own folder.
      {"link to the program file", "{case}/links/keyfreshen", "{case}/links/keyfreshen", "", "",
       "links"},
      // A bare name from the program's own folder, PATH naming a copy of the program elsewhere.
      {"bare name with a decoy along PATH", "{case}/real/keyfreshen", "keyfreshen", "real",
       "{case}/decoy", "real"},
      // A launcher (exec -a) gives a path that names another file, or none.
      {"argument word 0 naming another program", "{case}/real/keyfreshen",
       "{case}/decoy/keyfreshen", "", "", "real"},
      {"argument word 0 naming nothing", "{case}/real/keyfreshen", "{case}/missing/keyfreshen",
       "", "", "real"},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    simkey({"create", keyFile_.string(), "--id", keyId, "--force"});
    // The program's folder is shown as the file system names it.
    const fs::path caseFolder =
        fs::canonical(scratch_.root()) / ("case" + std::to_string(++number));
    const fs::path real = caseFolder / "real";
    fs::create_directories(real / "sub");
    fs::copy_file(program_, real / "keyfreshen");
    fs::create_directories(caseFolder / "exp");
    fs::create_directory_symlink(real / "sub", caseFolder / "exp" / "link");
    fs::create_directories(caseFolder / "links");
    fs::create_symlink(real / "keyfreshen", caseFolder / "links" / "keyfreshen");
    makeDecoy(caseFolder / "decoy");
    const fs::path expected = caseFolder / c.expected;
    for (const fs::path& folder : {real, caseFolder / "links", caseFolder / "exp"}) {
      issueInto(folder / "V2C" / "update.v2c", folder == expected ? "7" : "99");
    }

    ProcessOptions options;
    options.program = replaced(c.program, "{case}", caseFolder.string());
    options.argv0 = replaced(c.argv0, "{case}", caseFolder.string());
    options.workingDirectory = (caseFolder / c.workingFolder).string();
    if (*c.path) {
      options.environment.push_back({"PATH", replaced(c.path, "{case}", caseFolder.string())});
    }
    app_ = expected;

    const ProcessResult result = run(options);

    expectInstalledFromTheProgramsFolder(result, expected.string() + "/");
    for (const char* other : {"real", "links", "exp", "decoy", ""}) {
      if (caseFolder / other != expected) expectUntouched(caseFolder / other);
    }
  }
}

// POSIX: a program whose folder's path is longer than the system takes as one path (PATH_MAX,
// 4096 bytes on Linux), started from that folder as ./keyfreshen: neither argument word 0 nor the
// running file's link (/proc/self/exe) gives a folder that the program can use. The run ends at
// once, before the log, the working folders or the key, and says what helps.
TEST_F(Names, ProgramFolderThatCannotBeFoundEndsTheRunAtOnce) {
  if (isWindowsBuild()) GTEST_SKIP() << "a path longer than POSIX's PATH_MAX";
  issueInto(app_ / "V2C" / "update.v2c", "7");
  const std::string stateBefore = keyState();
  // Twenty folders of 250 letters: 5,020 bytes below the scratch folder, made and entered one
  // step at a time (no call takes the whole path), the program copied into the last one and
  // started from there by a relative name. The test's own folder is the current one meanwhile.
  const std::string level(250, 'd');
  const fs::path before = fs::current_path();
  fs::current_path(scratch_.root());
  for (int i = 0; i < 20; ++i) {
    fs::create_directory(level);
    fs::current_path(level);
  }
  fs::copy_file(program_, "keyfreshen");
  ProcessOptions options;
  options.program = "./keyfreshen";
  options.workingDirectory = ".";
  options.environment = {{"LC_ALL", "ru_RU.UTF-8"}, {"SIMKEY_FILE", keyFile_.string()}};
  options.timeoutSeconds = 60;
  const ProcessResult result = runProcess(options);
  fs::current_path(before);

  const std::string report =
      u8"Не удалось определить папку программы.\nКлюч не изменялся.\n"
      u8"Скопируйте программу в папку, путь к которой состоит из латинских букв\n"
      u8"и цифр, и запустите её оттуда.\n";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, consoleBytes(bannerText(shownBuildDate(result.out)) + report + "\r\n\n"));
  noteRunLines(fromConsoleBytes(result.out));
  EXPECT_EQ(keyState(), stateBefore);
  // rm walks a tree of any depth; the scratch folder's own removal would not.
  ProcessOptions removal;
  removal.program = "/bin/rm";
  removal.arguments = {"-rf", level};
  removal.workingDirectory = scratch_.path();
  EXPECT_EQ(runProcess(removal).exitCode, 0);
}

// Windows: the folder C:\...\José\ is spelt C:\...\Jose\ in Windows-1251, which here is a folder
// with a copy of the program and an update of its own. The program's files land in José, opened
// by its short form and shown by its long name, with '?' for the "é" that Windows-1251 lacks.
TEST_F(Names, ProgramFolderBeyondTheCodePageIsUsedThroughItsShortForm) {
  if (!isWindowsBuild()) GTEST_SKIP() << "the ANSI code page of Windows";
  issueInto(app_ / "V2C" / "update.v2c", "7");
  const fs::path jose = scratch_.root() / fs::u8path(u8"Jos\u00e9");
  fs::rename(app_, jose);
  app_ = jose;
  program_ = app_ / program_.filename();
  makeDecoy(scratch_.root() / "Jose");

  ProcessOptions options;
  options.utf8Names = true;
  options.program = program_.u8string();
  options.workingDirectory = app_.u8string();
  const ProcessResult result = run(options);

  const std::string shortFolder = ansiPathOf(app_.u8string());
  ASSERT_NE(shortFolder, "") << "the volume keeps no short names";
  expectInstalledFromTheProgramsFolder(result, scratch_.path() + "\\Jos?\\");
  expectUntouched(scratch_.root() / "Jose");
}

// Windows: names that the ANSI calls spell with look-alikes. "..＼x.v2c" (a fullwidth backslash)
// is spelt "..\x.v2c", which would open x.v2c beside "V2C"; "upd_é.v2c" is spelt "upd_e.v2c",
// which is here a file for another key. Each opens its own file by its short name. POSIX opens
// every name as it is. Both report it in Windows-1251, '?' for what that lacks, never the
// look-alike.
TEST_F(Names, UpdateNamesBeyondTheCodePageOpenTheirOwnFiles) {
  issueInto(app_ / "V2C" / "a.v2c", "1", "1");
  fs::rename(app_ / "V2C" / "a.v2c", app_ / "V2C" / fs::u8path(u8"..\uff3cx.v2c"));
  issueInto(app_ / "V2C" / "b.v2c", "2", "2");
  fs::rename(app_ / "V2C" / "b.v2c", app_ / "V2C" / fs::u8path(u8"upd_\u00e9.v2c"));
  issueInto(app_ / "x.v2c", "99", "1");
  const fs::path otherKey = scratch_ / "other.xml";
  simkey({"create", otherKey.string(), "--id", "987654321"});
  simkey({"issue", otherKey.string(), (app_ / "V2C" / "upd_e.v2c").string(), "--feature", "98"});

  const ProcessResult result = run();

  const std::string lines = installed("..?x.v2c") + installed("upd_?.v2c");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + recordLine()}));
  EXPECT_EQ(onlySnapshot(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hasp_info>\n"
            "  <haspscope>\n"
            "    <hasp id=\"123456789\">\n"
            "      <update_counter>2</update_counter>\n"
            "      <features>\n"
            "        <feature id=\"1\" />\n"
            "        <feature id=\"2\" />\n"
            "      </features>\n"
            "    </hasp>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
  EXPECT_EQ(onlySnapshot(), keyState());
}

// Names that NTFS keeps (and wine makes on its Unix side) but that Win32 rewrites: it drops a dot
// or a blank at the end, so "u2.v2c." would open nothing and "u3.v2c " the file u3.v2c (here an
// update for another key), and it takes a device name with any extension ("con.v2c", "nul") for
// the device. Each opens its own file by its short name, or gets its failure line where it has
// none (a valid short name gets no other). POSIX opens every name as it is: the two copies meet
// their updates already installed there.
TEST_F(Names, NamesThatWin32RewritesOpenTheirOwnFilesOrAreReported) {
  const fs::path staging = scratch_ / "staging";
  const auto issued = [&](const std::string& counter, const std::string& feature) {
    issueInto(staging / "u.v2c", feature, counter);
    return readBytes(staging / "u.v2c");
  };
  const std::string first = issued("1", "1");
  const std::string second = issued("2", "2");
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"con .v2c", first},
      {"con.v2c", first},
      {"lpt9.x.v2c", second},
      {"nul", second},
      {"u2.v2c.", issued("3", "3")},
      {"u3.v2c ", issued("4", "4")},
  };
  std::vector<std::unique_ptr<NativelyNamedFile>> made;
  for (const auto& file : files) {
    made.push_back(makeFileNamedNatively(app_ / "V2C", file.name, file.bytes));
    if (!made.back()) GTEST_SKIP() << "no Unix side to make the name on";
  }
  const fs::path otherKey = scratch_ / "other.xml";
  simkey({"create", otherKey.string(), "--id", "987654321"});
  simkey({"issue", otherKey.string(), (app_ / "V2C" / "u3.v2c").string(), "--feature", "98"});

  const ProcessResult result = run();

  // Under wine the two device names have no short name; on POSIX they hold copies of updates
  // already installed.
  const std::string reason = perPlatform(
      "Update was already installed",
      u8"Не удалось открыть файл: Windows не открывает файл с таким именем");
  const std::string lines =
      installed("con .v2c") + refused("con.v2c", reason) + installed("lpt9.x.v2c") +
      refused("nul", reason) +
      installed("u2.v2c.") + installed("u3.v2c ");
  // A file that no name opens may be an update for the key: the run says that one was left.
  EXPECT_EQ(result.exitCode, isWindowsBuild() ? 2 : 0);
  EXPECT_EQ(result.out, consoleBytes(consoleStart(result) + lines + recordLine()));
  EXPECT_TRUE(logIs(log(), {keyIdLine() + lines + recordLine()}));
  EXPECT_EQ(onlySnapshot(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hasp_info>\n"
            "  <haspscope>\n"
            "    <hasp id=\"123456789\">\n"
            "      <update_counter>4</update_counter>\n"
            "      <features>\n"
            "        <feature id=\"1\" />\n"
            "        <feature id=\"2\" />\n"
            "        <feature id=\"3\" />\n"
            "        <feature id=\"4\" />\n"
            "      </features>\n"
            "    </hasp>\n"
            "  </haspscope>\n"
            "</hasp_info>\n");
  EXPECT_EQ(onlySnapshot(), keyState());
}

}  // namespace
