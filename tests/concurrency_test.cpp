// Several runs at once against one key: the programs are started together over the same "V2C"
// and the same simulated key, and afterwards the key file, every C2V file and the log must be
// whole, each update must have been installed by exactly one run, and the newest C2V file must
// hold the key's final state. The runs of one folder take turns (the folder's lock), so each
// run's part of the log is whole too. The race is repeated a few rounds; nothing here depends on
// how the runs happen to interleave.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/patterns.h"

namespace fs = std::filesystem;

namespace {

constexpr int roundCount = 3;
constexpr int runCount = 10;
constexpr int updateCount = 10;

const char alreadyInstalled[] = "Update was already installed";

// What a run says when another run of its folder is going on.
const char waitLine[] =
    u8" Программа уже запущена из этой папки; ожидание её окончания (не более 60 с).\n";

// The key's state (its C2V text) after the first `counter` updates, each of which brings the
// feature named by its counter.
std::string stateAfter(int counter) {
  std::string features = "      <features />\n";
  if (counter > 0) {
    features = "      <features>\n";
    for (int i = 1; i <= counter; ++i) {
      features += "        <feature id=\"" + std::to_string(i) + "\" />\n";
    }
    features += "      </features>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<hasp_info>\n"
         "  <haspscope>\n"
         "    <hasp id=\"123456789\">\n"
         "      <update_counter>" + std::to_string(counter) + "</update_counter>\n" +
         features +
         "    </hasp>\n"
         "  </haspscope>\n"
         "</hasp_info>\n";
}

class Concurrency : public EndToEnd {
 protected:
  // The update files' names in the order in which the program tries them. A run over updates
  // that the key refuses as already installed reports every file in that order; the platform's
  // listing decides it, and it holds as long as the names stay.
  std::vector<std::string> listingOrder() {
    for (int i = 0; i < updateCount; ++i) {
      issue("u" + std::to_string(i) + ".v2c", {"--counter", "0"});
    }
    const ProcessResult pilot = run();
    EXPECT_EQ(pilot.exitCode, 0);
    std::vector<std::string> order;
    const std::string lines = pilot.out.substr(consoleBytes(consoleStart(pilot)).size());
    for (const std::vector<std::string>& reported : allMatchGroups(lines, "\"(u[0-9]+\\.v2c)\"")) {
      order.push_back(reported[1]);
    }
    fs::remove_all(app_ / "C2V");
    fs::remove(app_ / "keyfreshen.log");
    return order;
  }

  // What one run reported after the banner, in UTF-8: the line that it waits for another run of
  // the key, if it waited, and for each file in listing order, installed or refused as already
  // installed; empty when the output is anything else. Each file that the run installed is counted
  // in `installs`.
  std::string reportedLines(const ProcessResult& result, const std::vector<std::string>& order,
                            std::vector<int>& installs) const {
    const std::string start = consoleBytes(consoleStart(result));
    if (result.out.compare(0, start.size(), start) != 0) return "";
    std::string rest = result.out.substr(start.size());
    std::string lines;
    if (rest.rfind(consoleBytes(waitLine), 0) == 0) {
      rest = rest.substr(consoleBytes(waitLine).size());
      lines = waitLine;
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
      const bool installedHere = rest.rfind(consoleBytes(installed(order[i])), 0) == 0;
      const std::string line =
          installedHere ? installed(order[i]) : refused(order[i], alreadyInstalled);
      if (rest.rfind(consoleBytes(line), 0) != 0) return "";
      if (installedHere) ++installs[i];
      lines += line;
      rest = rest.substr(consoleBytes(line).size());
    }
    // Last, the line that names the run's C2V file.
    const std::string recordStart = consoleBytes(u8" Состояние ключа записано в файл \"");
    const std::string end = consoleBytes("\"\n");
    if (rest.rfind(recordStart, 0) != 0 || rest.size() < recordStart.size() + end.size() ||
        rest.compare(rest.size() - end.size(), end.size(), end) != 0) {
      return "";
    }
    const std::string name =
        rest.substr(recordStart.size(), rest.size() - recordStart.size() - end.size());
    if (name.rfind((app_ / "C2V").string(), 0) != 0) return "";
    return lines + recordLine(fs::path(name).filename().string());
  }

  // The runs' parts of the log, each what follows one header up to the next, sorted; `headers`
  // counts the headers. Text before the first header would be a part of its own.
  std::vector<std::string> sortedLogParts(int& headers) const {
    const std::string text = log();
    headers = static_cast<int>(allMatchGroups(text, logHeaderPattern).size());
    std::vector<std::string> parts;
    bool first = true;
    for (const std::string& part : partsBetweenMatches(text, logHeaderPattern)) {
      if (!first || !part.empty()) parts.push_back(part);
      first = false;
    }
    std::sort(parts.begin(), parts.end());
    return parts;
  }

  // The temporary files that a run or the key could have left: neither writes any other name
  // than the C2V files' and the key's own, and the key's lock file.
  std::vector<std::string> strayFiles() const {
    const std::string c2vName = "123456789_[0-9]{6}-[0-2][0-9][0-5][0-9][0-5][0-9]\\.C2V";
    std::vector<std::string> stray;
    for (const auto& entry : fs::directory_iterator(app_ / "C2V")) {
      const std::string name = entry.path().filename().string();
      if (!matchesWhole(name, c2vName)) stray.push_back(name);
    }
    for (const auto& entry : fs::directory_iterator(scratch_.root())) {
      const std::string name = entry.path().filename().string();
      if (name != "app" && name != "key.xml" && name != "key.xml.lock") stray.push_back(name);
    }
    return stray;
  }
};

TEST_F(Concurrency, RunsStartedTogetherInstallEachUpdateOnceAndLeaveWholeFiles) {
  for (int round = 0; round < roundCount; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    simkey({"create", keyFile_.string(), "--id", keyId, "--force"});
    fs::remove_all(app_ / "V2C");
    const std::vector<std::string> order = listingOrder();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(updateCount));
    // The updates go into the key in counter order; the listing order gives them their counters.
    for (int i = 0; i < updateCount; ++i) {
      const std::string counter = std::to_string(i + 1);
      issue(order[i], {"--counter", counter, "--feature", counter});
    }
    std::vector<ProcessOptions> runs(runCount);
    for (ProcessOptions& options : runs) {
      options.program = program_.string();
      options.workingDirectory = app_.string();
      options.environment = {{"LC_ALL", "ru_RU.UTF-8"}, {"SIMKEY_FILE", keyFile_.string()}};
      options.timeoutSeconds = 120;
    }

    const std::vector<ProcessResult> results = runProcesses(runs);

    // The key file is whole and holds every update once.
    EXPECT_EQ(keyState(), stateAfter(updateCount));
    const std::vector<std::string> stray = strayFiles();
    EXPECT_TRUE(stray.empty()) << stray[0];
    // Each run reported every file, installed or already installed; each file was installed by
    // exactly one run.
    std::vector<int> installs(updateCount, 0);
    std::vector<std::string> expectedLogParts;
    for (const ProcessResult& result : results) {
      EXPECT_FALSE(result.timedOut);
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.err, "");
      const std::string lines = reportedLines(result, order, installs);
      EXPECT_FALSE(lines.empty()) << result.out;
      expectedLogParts.push_back(logLines(keyIdLine() + lines));
    }
    EXPECT_EQ(installs, std::vector<int>(updateCount, 1));
    // Every C2V file is one whole document: a state that the key had. The newest one, which the
    // administrator sends, holds the state the key ended in.
    std::vector<std::string> names = snapshotNames();
    ASSERT_GE(names.size(), 1u);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(readBytes(app_ / "C2V" / names.back()), stateAfter(updateCount)) << names.back();
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::string snapshot = readBytes(app_ / "C2V" / name);
      bool isAState = false;
      for (int counter = 0; counter <= updateCount; ++counter) {
        isAState = isAState || snapshot == stateAfter(counter);
      }
      EXPECT_TRUE(isAState) << snapshot;
    }
    // The log holds a header for each run, each followed by all of that run's lines and nothing
    // of another run's.
    int headers = 0;
    const std::vector<std::string> logged = sortedLogParts(headers);
    EXPECT_EQ(headers, runCount);
    std::sort(expectedLogParts.begin(), expectedLogParts.end());
    EXPECT_EQ(logged, expectedLogParts) << log();

    fs::remove_all(app_ / "C2V");
    fs::remove(app_ / "keyfreshen.log");
  }
}

}  // namespace
