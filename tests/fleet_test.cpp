// End-to-end tests of a site with many workstations: the program on one folder (a share), the
// updates of every key in its one "V2C", and a run on each workstation at once, each with its own
// key (here a simulated key file of its own, which takes its time over each update as a real key
// does). Runs for different keys go at once and never wait for each other; each run's lines stand
// together in the one log under its own header and key id line; a run that is killed loses none
// of the lines it wrote, and every key is recorded as the promise says. A small fleet: eight runs,
// which two cores carry within the tests' timeouts; the large one is bench/run's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/console_corpus.h"
#include "support/end_to_end.h"
#include "support/patterns.h"

namespace fs = std::filesystem;

namespace {

constexpr int fleetSize = 8;
constexpr int updatesPerKey = 2;
// A real key takes its time over an update; long enough that the runs overlap, short enough for
// the tests' timeouts.
const char updateMilliseconds[] = "700";

const char waitLine[] =
    u8" Программа уже запущена из этой папки; ожидание её окончания (не более 60 с).\n";

// One workstation: its key file and the key's id.
struct Workstation {
  fs::path keyFile;
  std::string id;
};

class Fleet : public EndToEnd {
 protected:
  // Makes `count` keys and issues `updatesPerKey` updates in turn for each into "V2C", named by
  // the key's id, so that one folder holds every key's updates.
  std::vector<Workstation> makeFleet(int count) {
    std::vector<Workstation> fleet;
    for (int i = 0; i < count; ++i) {
      Workstation station{scratch_ / ("key-" + std::to_string(i) + ".xml"),
                          std::to_string(700000001 + i)};
      simkey({"create", station.keyFile.string(), "--id", station.id});
      for (int counter = 1; counter <= updatesPerKey; ++counter) {
        issue(updateName(station, counter), {"--counter", std::to_string(counter)},
              station.keyFile);
      }
      fleet.push_back(station);
    }
    return fleet;
  }

  static std::string updateName(const Workstation& station, int counter) {
    return station.id + "_update" + std::to_string(counter) + ".v2c";
  }

  // How the program runs on `station`: from the program folder, with its own key attached.
  ProcessOptions optionsFor(const Workstation& station) const {
    ProcessOptions options;
    options.program = program_.string();
    options.workingDirectory = app_.string();
    options.environment = {{"LC_ALL", "ru_RU.UTF-8"},
                           {"SIMKEY_FILE", station.keyFile.string()},
                           {"SIMKEY_UPDATE_MILLISECONDS", updateMilliseconds}};
    options.timeoutSeconds = 120;
    return options;
  }

  std::string stateOf(const Workstation& station) {
    return simkey({"show", station.keyFile.string()});
  }

  // The newest C2V file of the key `id` (by the time in its name); empty when there is none.
  std::string newestRecordOf(const std::string& id) const {
    std::string newest;
    for (const std::string& name : snapshotNames()) {
      if (matchesWhole(name, id + "_[0-9]{6}-[0-9]{6}\\.C2V") && name > newest) newest = name;
    }
    return newest.empty() ? "" : readBytes(app_ / "C2V" / newest);
  }

  // Every C2V file of the key `id`, whole.
  std::vector<std::string> recordsOf(const std::string& id) const {
    std::vector<std::string> records;
    for (const std::string& name : snapshotNames()) {
      if (matchesWhole(name, id + "_[0-9]{6}-[0-9]{6}(_[1-9])?\\.C2V")) {
        records.push_back(readBytes(app_ / "C2V" / name));
      }
    }
    return records;
  }

  // The runs' sections of the log, in their order: what follows each header up to the next, as
  // UTF-8 with LF. Text before the first header, which no run writes, is a section of its own.
  std::vector<std::string> logSections() const {
    const std::string text = log();
    std::vector<std::string> sections;
    const std::vector<std::string> pieces = partsBetweenMatches(text, logHeaderPattern);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i == 0 && pieces[i].empty()) continue;
      std::string lines;
      for (std::size_t at = 0; at < pieces[i].size(); ++at) {
        if (pieces[i].compare(at, 2, "\r\n") == 0) continue;
        lines += pieces[i][at];
      }
      sections.push_back(windows1251ToUtf8(lines));
    }
    return sections;
  }

  // The sections of the log that begin with the key id line of `id`.
  std::vector<std::string> sectionsOf(const std::string& id) const {
    std::vector<std::string> found;
    for (const std::string& section : logSections()) {
      if (section.rfind(keyIdStart(id) + "\n", 0) == 0) found.push_back(section);
    }
    return found;
  }

  // What a run printed after its banner and the log's line, as UTF-8 with LF.
  std::string reportOf(const ProcessResult& result) const {
    const std::string start = consoleBytes(consoleStart(result));
    const std::string text =
        result.out.compare(0, start.size(), start) == 0 ? result.out.substr(start.size()) : "";
    std::string lines;
    for (const char c : fromConsoleBytes(text)) {
      if (c != '\r') lines += c;
    }
    return lines;
  }
};

// The update counter of a key's state; -1 for a text that holds none.
int counterOf(const std::string& state) {
  const std::vector<std::string> found =
      firstMatchGroups(state, "<update_counter>([0-9]+)</update_counter>");
  return found.empty() ? -1 : std::stoi(found[1]);
}

// Every line of `lines` (ending in LF) in order.
std::vector<std::string> linesOf(const std::string& lines) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < lines.size()) {
    const std::size_t end = lines.find('\n', start);
    result.push_back(lines.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return result;
}

// Eight workstations start the program at once from one folder, each with a key of its own whose
// updates lie in the one "V2C" beside every other key's. No run waits for another (none says that
// it waits), every run ends with exit code 0, every key holds its updates and its newest C2V file
// its state, and the log holds one section per run: its header, its key id line and its own lines,
// whole, none of another run's among them.
TEST_F(Fleet, RunsForDifferentKeysFromOneFolderGoAtOnceAndKeepTheirLinesTogether) {
  const std::vector<Workstation> fleet = makeFleet(fleetSize);
  std::vector<ProcessOptions> runs;
  for (const Workstation& station : fleet) runs.push_back(optionsFor(station));

  const std::vector<ProcessResult> results = runProcesses(runs);

  for (std::size_t i = 0; i < fleet.size(); ++i) {
    const Workstation& station = fleet[i];
    SCOPED_TRACE(station.id);
    EXPECT_FALSE(results[i].timedOut);
    EXPECT_EQ(results[i].exitCode, 0);
    EXPECT_EQ(results[i].out.find(consoleBytes(waitLine)), std::string::npos) << results[i].out;
    const std::string state = stateOf(station);
    EXPECT_NE(state.find("<update_counter>2<"), std::string::npos) << state;
    EXPECT_EQ(newestRecordOf(station.id), state);
    // Its lines, in the log as on the console, under its own key id line.
    const std::vector<std::string> sections = sectionsOf(station.id);
    ASSERT_EQ(sections.size(), 1u) << log();
    const std::string report = reportOf(results[i]);
    EXPECT_EQ(sections[0], keyIdLine(station.id) + report);
    EXPECT_EQ(report, installed(updateName(station, 1)) + installed(updateName(station, 2)) +
                          report.substr(report.find(u8" Состояние ключа записано в файл")));
  }
  EXPECT_EQ(logSections().size(), fleet.size()) << log();
  // Nothing is left in the runs' folder but the keys' lock files.
  for (const auto& entry : fs::directory_iterator(app_ / "keyfreshen.runs")) {
    EXPECT_EQ(entry.path().extension(), ".lock") << entry.path();
  }
}

// Three runs for one key and five for others, all at once: the runs of the one key go one after
// another (each but the first says that it waits), each of its updates is installed once, and the
// others go on beside them.
TEST_F(Fleet, RunsForOneKeyGoOneAtATimeBesideTheOthers) {
  const std::vector<Workstation> fleet = makeFleet(6);
  std::vector<ProcessOptions> runs;
  for (const Workstation& station : fleet) runs.push_back(optionsFor(station));
  runs.push_back(optionsFor(fleet[0]));
  runs.push_back(optionsFor(fleet[0]));

  const std::vector<ProcessResult> results = runProcesses(runs);

  int waited = 0;
  int installations = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const bool sameKey = i == 0 || i >= fleet.size();
    EXPECT_EQ(results[i].exitCode, 0) << results[i].out;
    const bool waits = results[i].out.find(consoleBytes(waitLine)) != std::string::npos;
    if (!sameKey) {
      EXPECT_FALSE(waits) << results[i].out;
      continue;
    }
    waited += waits ? 1 : 0;
    for (int counter = 1; counter <= updatesPerKey; ++counter) {
      if (results[i].out.find(consoleBytes(installed(updateName(fleet[0], counter)))) !=
          std::string::npos) {
        ++installations;
      }
    }
  }
  EXPECT_GE(waited, 1);
  EXPECT_EQ(installations, updatesPerKey);
  EXPECT_EQ(newestRecordOf(fleet[0].id), stateOf(fleet[0]));
  EXPECT_EQ(sectionsOf(fleet[0].id).size(), 3u);
  EXPECT_EQ(logSections().size(), results.size()) << log();
}

// Runs of a fleet killed at moments that a seed chooses (the test prints it, so that a failure can
// be repeated with KEYFRESHEN_FLEET_SEED): the lines that a killed run printed are in the log,
// whole, in its own section, once a later run has taken them in; the runs that were not killed
// lose no line; and every key is recorded as the promise says: where a killed run changed a key, a
// C2V file holds the key's state or the state before the installation in flight, and the key's
// next run records the rest.
TEST_F(Fleet, KilledRunsLoseNoLineAndLeaveEveryKeyRecorded) {
  std::uint32_t seed = std::random_device{}();
  if (const char* given = std::getenv("KEYFRESHEN_FLEET_SEED")) {
    seed = static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10));
  }
  std::cout << "[ SEED     ] KEYFRESHEN_FLEET_SEED=" << seed << "\n";
  SCOPED_TRACE("KEYFRESHEN_FLEET_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  const std::vector<Workstation> fleet = makeFleet(fleetSize);
  std::vector<std::string> statesBefore;  // each key's state before the fleet
  for (const Workstation& station : fleet) statesBefore.push_back(stateOf(station));
  std::vector<ProcessOptions> runs;
  std::vector<bool> killed(fleet.size(), false);
  for (std::size_t i = 0; i < fleet.size(); ++i) {
    runs.push_back(optionsFor(fleet[i]));
    // Three of every eight, each at a moment within the time that a run of two updates takes.
    if (i % 8 < 3) {
      killed[i] = true;
      runs.back().killAfterMilliseconds = 50 + static_cast<int>(random() % 1600);
    }
  }

  const std::vector<ProcessResult> results = runProcesses(runs);
  // The killed runs' keys, each in a run of its own afterwards, as the site's next start.
  std::vector<ProcessResult> again(fleet.size());
  for (std::size_t i = 0; i < fleet.size(); ++i) {
    if (!killed[i]) continue;
    SCOPED_TRACE(fleet[i].id + " killed after " + std::to_string(runs[i].killAfterMilliseconds) +
                 " ms");
    // Before the key's next run: the key is untouched, or a C2V file holds its state or the state
    // before the installation in flight.
    const std::string state = stateOf(fleet[i]);
    if (state != statesBefore[i]) {
      const std::vector<std::string> records = recordsOf(fleet[i].id);
      const bool holdsIt = std::find(records.begin(), records.end(), state) != records.end();
      bool holdsTheOneBefore = false;
      for (const std::string& record : records) {
        holdsTheOneBefore = holdsTheOneBefore || counterOf(record) == counterOf(state) - 1;
      }
      EXPECT_TRUE(holdsIt || holdsTheOneBefore) << state;
    }
    ProcessOptions options = optionsFor(fleet[i]);
    again[i] = runProcess(options);
    EXPECT_EQ(again[i].exitCode, 0) << again[i].out;
  }

  for (std::size_t i = 0; i < fleet.size(); ++i) {
    const Workstation& station = fleet[i];
    SCOPED_TRACE(station.id + (killed[i] ? " killed after " +
                                               std::to_string(runs[i].killAfterMilliseconds) + " ms"
                                         : ""));
    const std::string state = stateOf(station);
    EXPECT_NE(state.find("<update_counter>2<"), std::string::npos) << state;
    EXPECT_EQ(newestRecordOf(station.id), state);
    const std::vector<std::string> sections = sectionsOf(station.id);
    if (!killed[i]) {
      EXPECT_EQ(results[i].exitCode, 0);
      ASSERT_EQ(sections.size(), 1u) << log();
      EXPECT_EQ(sections[0], keyIdLine(station.id) + reportOf(results[i]));
      continue;
    }
    // The killed run's section, where it wrote one, comes before its key's next run's; every line
    // that it printed is in it, in order (a line goes to the log before the console).
    const std::string printed = reportOf(results[i]);
    ASSERT_FALSE(sections.empty()) << log();
    ASSERT_LE(sections.size(), 2u) << log();
    EXPECT_EQ(sections.back(), keyIdLine(station.id) + reportOf(again[i]));
    if (sections.size() == 2) {
      // What it printed, and at most the one line that reached its log before the console, whole.
      const std::string& section = sections[0];
      const std::string start = keyIdLine(station.id) + printed;
      ASSERT_EQ(section.compare(0, start.size(), start), 0)
          << "printed:\n" << printed << "logged:\n" << section;
      const std::string more = section.substr(start.size());
      EXPECT_LE(linesOf(more).size(), 1u) << more;
      EXPECT_TRUE(more.empty() || more.back() == '\n') << "a torn line: " << more;
    } else {
      EXPECT_EQ(printed, "") << "the run printed lines that no section holds";
    }
  }
}

}  // namespace
