// A DLL put beside the program under the name of a system library that the program uses
// (VERSION.dll) is never loaded: the program takes that library from the system folder alone, so
// the DLL's code does not run with the program's rights, and the banner's version and company
// come from the program's own file. Windows looks beside a program first for every library that
// is not one of those it always takes from the system folder; wine does so for this one when
// WINEDLLOVERRIDES=version=n,b is in the environment that it started the test program in (ctest
// sets it), as wine takes the variable from there and not from a child's environment block.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/end_to_end.h"

namespace fs = std::filesystem;

namespace {

class PlantedLibrary : public EndToEnd {};

TEST_F(PlantedLibrary, VersionDllBesideTheProgramIsNotLoadedAndTheBannerKeepsTheProgramsOwnValues) {
  fs::copy_file(programPath("PLANTED_LIBRARY", PLANTED_LIBRARY), app_ / "VERSION.dll");
  const fs::path mark = scratch_ / "planted-library-ran.txt";
  const fs::path importer = app_ / "imports_version.exe";
  fs::copy_file(programPath("IMPORTS_VERSION_PROGRAM", IMPORTS_VERSION_PROGRAM), importer);
  issue("update1.v2c", {"--feature", "5"});
  ProcessOptions options;
  options.environment = {{"PLANTED_LIBRARY_MARK", mark.string()}};

  // The planting takes: a program in the same folder that imports VERSION.dll loads the planted
  // DLL, whose start-up code leaves its mark and whose functions find no version information.
  ProcessOptions importing = options;
  importing.program = importer.string();
  importing.workingDirectory = app_.string();
  importing.timeoutSeconds = 120;
  const ProcessResult imported = runProcess(importing);
  EXPECT_EQ(imported.exitCode, 0);
  EXPECT_EQ(imported.out, "0\r\n");
  ASSERT_TRUE(fs::exists(mark))
      << "a program that imports VERSION.dll did not load the one beside it; under wine, start "
         "the test program with WINEDLLOVERRIDES=version=n,b";
  fs::remove(mark);

  const ProcessResult result = run(options);

  EXPECT_FALSE(fs::exists(mark)) << "the planted VERSION.dll ran inside the program";
  EXPECT_EQ(result.exitCode, 0);
  // The banner: "Copyright (c) keyfreshen project" and "версия 1.00", read from the program's
  // own version resource.
  ASSERT_FALSE(shownBuildDate(result.out).empty()) << result.out;
  EXPECT_EQ(result.out,
            consoleBytes(consoleStart(result) + installed("update1.v2c") + recordLine()));
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(logIs(log(), {keyIdLine() + installed("update1.v2c") + recordLine()}));
  EXPECT_EQ(onlySnapshot(), keyState());
}

}  // namespace
