// Parts of a log that several runs write at once: a part goes into the log whole, and only once its
// run has let it go; anything in the folder that no run made as a part stays out of the log.
#include "filesystem/log_parts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "filesystem/file_lists.h"
#include "support/file_faults.h"
#include "support/test_folder.h"

namespace fs = std::filesystem;

namespace {

// The names of the entries of `folder`.
std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

class LogParts : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(parts_); }

  TestFolder folder_;
  fs::path parts_ = folder_ / "keyfreshen.runs";
  std::string partsFolder_ = (parts_ / "").string();
  std::string logPath_ = folder_.writeFile("keyfreshen.log", "earlier\r\n");
};

// Two runs write parts of their own at once. While a run holds its part, the part stays out of the
// log, and the other's goes in as soon as its run lets it go: whole, as it stands, and removed.
TEST_F(LogParts, PartGoesIntoTheLogWholeOnceItsRunLetsItGo) {
  auto first = std::make_unique<LogPart>(partsFolder_);
  auto second = std::make_unique<LogPart>(partsFolder_);
  ASSERT_TRUE(first->created()) << first->lastError().code;
  ASSERT_TRUE(second->created()) << second->lastError().code;
  EXPECT_NE(first->path(), second->path());
  EXPECT_TRUE(first->append("\r\r\n<--- 05.01.2027 10:00:00 --->\r\n"));
  EXPECT_TRUE(second->append("\r\r\n<--- 05.01.2027 10:00:01 --->\r\n"));
  EXPECT_TRUE(first->append(" first\r\n"));

  EXPECT_EQ(appendFinishedParts(partsFolder_, logPath_), 0u);
  EXPECT_FALSE(holdsFinishedParts(partsFolder_));
  EXPECT_EQ(readBytes(logPath_), "earlier\r\n");

  second.reset();
  EXPECT_TRUE(holdsFinishedParts(partsFolder_));
  EXPECT_EQ(appendFinishedParts(partsFolder_, logPath_), 1u);
  EXPECT_EQ(readBytes(logPath_), "earlier\r\n\r\r\n<--- 05.01.2027 10:00:01 --->\r\n");
  EXPECT_EQ(entriesOf(parts_).size(), 1u);

  EXPECT_TRUE(first->append(" more\r\n"));
  first.reset();
  EXPECT_EQ(appendFinishedParts(partsFolder_, logPath_), 1u);
  EXPECT_EQ(readBytes(logPath_),
            "earlier\r\n\r\r\n<--- 05.01.2027 10:00:01 --->\r\n"
            "\r\r\n<--- 05.01.2027 10:00:00 --->\r\n first\r\n more\r\n");
  EXPECT_TRUE(entriesOf(parts_).empty());
  EXPECT_FALSE(holdsFinishedParts(partsFolder_));
}

// A part is named for the moment its run started and made as a new file: a run that starts later
// in the same folder never writes into another's part.
TEST_F(LogParts, PartIsANewFileNamedForItsStart) {
  const LogPart part(partsFolder_);
  ASSERT_TRUE(part.created());
  const std::string name = fs::path(part.path()).filename().string();
  EXPECT_EQ(name.size(), 36u) << name;
  EXPECT_EQ(name.substr(8, 1), "-");
  EXPECT_EQ(name.substr(15, 1), "-");
  EXPECT_EQ(name.substr(32), ".log");
  EXPECT_EQ(part.path().rfind(partsFolder_, 0), 0u);
  EXPECT_EQ(readBytes(part.path()), "");
}

// Only the parts that runs made go into the log: another file of a part's extension, a folder,
// and a link at a part's name are left as they are. An empty part goes without a trace.
TEST_F(LogParts, WhatNoRunMadeAsAPartStaysOutOfTheLog) {
  writeBytes(parts_ / "notes.log", "not a run's lines\r\n");
  writeBytes(parts_ / "20270105-100000-0123456789abcdef.txt", "not a part\r\n");
  fs::create_directories(parts_ / "20270105-100000-00000000000000aa.log");
  const bool linked = makeSymbolicLink(logPath_, parts_ / "20270105-100000-00000000000000bb.log");
  { const LogPart empty(partsFolder_); }

  appendFinishedParts(partsFolder_, logPath_);

  EXPECT_EQ(readBytes(logPath_), "earlier\r\n");
  EXPECT_EQ(entriesOf(parts_).size(), linked ? 4u : 3u);
  EXPECT_EQ(readBytes(parts_ / "notes.log"), "not a run's lines\r\n");
}

// A log that does not take a part whole (here a folder in its place) leaves the part for a later
// run, with its lines.
TEST_F(LogParts, PartThatTheLogDoesNotTakeStaysForALaterRun) {
  {
    LogPart part(partsFolder_);
    ASSERT_TRUE(part.created());
    EXPECT_TRUE(part.append(" lines\r\n"));
  }
  const std::string folderInTheWay = folder_.makeDirectory("elsewhere.log");

  EXPECT_EQ(appendFinishedParts(partsFolder_, folderInTheWay), 0u);
  ASSERT_EQ(entriesOf(parts_).size(), 1u);
  EXPECT_TRUE(holdsFinishedParts(partsFolder_));

  EXPECT_EQ(appendFinishedParts(partsFolder_, logPath_), 1u);
  EXPECT_EQ(readBytes(logPath_), "earlier\r\n lines\r\n");
}

}  // namespace
