/*
 * Picks one of three commands by its first word and runs it on a key file. Each command checks its
 * words against its own option table before it touches a file, so wrong usage ends with 2 and the
 * usage text, and trouble with files or key data ends with 1. The key file is what one run leaves
 * for the next: create writes it, issue and show read it. Issuing does not store the new counter
 * in the key, so the numbering moves on only once an update is installed.
 */
#include "simkey/simkey_cli.h"

#include <cstdio>
#include <limits>
#include <map>
#include <set>

#include "simkey/document_text.h"
#include "simkey/file_system.h"
#include "simkey/key_file.h"
#include "simkey/key_update.h"
#include "simkey/simulated_vendor_code.h"

namespace {

constexpr int exitOk = 0;
constexpr int exitFailure = 1;
constexpr int exitBadArguments = 2;

constexpr char usageText[] =
    "usage: simkey create KEYFILE --id ID [--vendor-code TEXT] [--force]\n"
    "       simkey issue KEYFILE OUTFILE [--counter N] [--feature ID]... [--no-ack] [--utf16]\n"
    "       simkey show KEYFILE\n";

// A rule with takesValue false describes a plain flag. Repetition is refused for flags and value
// options alike unless repeatable is set.
struct OptionRule {
  bool takesValue;
  bool repeatable;
};

// An option gets an entry in values only together with its first value, so no list in the map is
// empty; valueOf relies on that.
struct CommandLine {
  std::vector<std::string> operands;
  std::map<std::string, std::vector<std::string>> values;  // option name -> its values
  std::set<std::string> flags;
};

// Splits the words after the command into operands and the options that `rules` allows. A value
// option takes the next word whatever it looks like, so a value may start with "--".
bool parseWords(const std::vector<std::string>& words,
                const std::map<std::string, OptionRule>& rules, CommandLine& line,
                std::string& problem) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A single dash does not make an option: "-x" is an operand. A bare "--" counts as an option
    // name and has to be in the rules.
    if (word.size() < 2 || word.compare(0, 2, "--") != 0) {
      line.operands.push_back(word);
      continue;
    }
    const auto rule = rules.find(word);
    if (rule == rules.end()) {
      problem = "unknown option " + word;
      return false;
    }
    // Comes before the value is taken, so "--id A --id" is reported as given twice, not as lacking
    // a value.
    if (!rule->second.repeatable && (line.values.count(word) != 0 || line.flags.count(word) != 0)) {
      problem = word + " given twice";
      return false;
    }
    if (!rule->second.takesValue) {
      line.flags.insert(word);
      continue;
    }
    if (i + 1 == words.size()) {
      problem = word + " needs a value";
      return false;
    }
    // Moving i here keeps the loop from reading the value again as a word of its own: "--id
    // --force" gives the id "--force" and sets no flag.
    const std::string& value = words[++i];
    if (value.empty()) {
      problem = word + " needs a non-empty value";
      return false;
    }
    line.values[word].push_back(value);
  }
  return true;
}

// The result points into line and is null when the option was not given. It is the first value, so
// a repeatable option has to be read from line.values instead.
const std::string* valueOf(const CommandLine& line, const std::string& option) {
  const auto found = line.values.find(option);
  return found == line.values.end() ? nullptr : &found->second.front();
}

int badArguments(std::ostream& err, const std::string& problem) {
  err << "simkey: " << problem << "\n" << usageText;
  return exitBadArguments;
}

int failure(std::ostream& err, const std::string& problem) {
  err << "simkey: " << problem << "\n";
  return exitFailure;
}

// Reads the key for `issue` and `show`; false after a message.
bool readKey(const std::string& path, SimulatedKey& key, std::ostream& err) {
  // The results of failure are dropped because the caller chooses the exit code; only the message
  // matters here.
  switch (readKeyFile(path, key)) {
    case KeyFileRead::read: return true;
    case KeyFileRead::missing: failure(err, "no key file at " + path); return false;
    case KeyFileRead::unreadable: break;
  }
  failure(err, path + " is not a readable key file");
  return false;
}

bool writeBytes(const std::string& path, const std::string& bytes) {
  // Binary mode keeps line ends and UTF-16 bytes exactly as built on systems that translate text
  // files.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first in the condition so that it happens after a short write too. Buffered
  // bytes may reach the disk only at this point, so its result counts as well.
  return std::fclose(file) == 0 && written;
}

int createKey(const std::vector<std::string>& words, std::ostream& err) {
  const std::map<std::string, OptionRule> rules = {
      {"--id", {true, false}}, {"--vendor-code", {true, false}}, {"--force", {false, false}}};
  CommandLine line;
  std::string problem;
  if (!parseWords(words, rules, line, problem)) return badArguments(err, problem);
  if (line.operands.size() != 1) return badArguments(err, "create takes one KEYFILE");
  const std::string* id = valueOf(line, "--id");
  if (id == nullptr) return badArguments(err, "create needs --id");

  const std::string& path = line.operands[0];
  // Asked only after the arguments have passed, so wrong usage gives 2 even when the key file
  // exists.
  if (line.flags.count("--force") == 0 && pathExists(path)) {
    return failure(err, path + " exists already; --force replaces it");
  }
  SimulatedKey key;
  key.id = *id;
  const std::string* vendorCode = valueOf(line, "--vendor-code");
  // Without --vendor-code the key answers to the simulated key's own code, which every program
  // linked with the simulated key sends.
  key.vendorCode = vendorCode != nullptr ? *vendorCode : simulatedVendorCode;
  if (!writeKeyFile(path, key)) return failure(err, "cannot write the key file " + path);
  return exitOk;
}

int issueUpdate(const std::vector<std::string>& words, std::ostream& err) {
  const std::map<std::string, OptionRule> rules = {{"--counter", {true, false}},
                                                   {"--feature", {true, true}},
                                                   {"--no-ack", {false, false}},
                                                   {"--utf16", {false, false}}};
  CommandLine line;
  std::string problem;
  if (!parseWords(words, rules, line, problem)) return badArguments(err, problem);
  if (line.operands.size() != 2) return badArguments(err, "issue takes KEYFILE and OUTFILE");
  std::uint64_t counter = 0;
  const std::string* counterText = valueOf(line, "--counter");
  // Parsed before the key is read, so a bad number is reported as wrong usage even if the key file
  // is missing.
  if (counterText != nullptr && !parseCounter(counterText->c_str(), counter)) {
    return badArguments(err, "--counter takes a decimal number from 0 to 18446744073709551615");
  }

  const std::string& keyPath = line.operands[0];
  const std::string& outPath = line.operands[1];
  SimulatedKey key;
  if (!readKey(keyPath, key, err)) return exitFailure;
  if (counterText == nullptr) {
    // Adding 1 to the highest value would wrap to 0, a number behind the key's own. An explicit
    // --counter skips this step and is used as given.
    if (key.updateCounter == std::numeric_limits<std::uint64_t>::max()) {
      return failure(err, "the key's update counter cannot go higher");
    }
    counter = key.updateCounter + 1;
  }

  KeyUpdate update;
  update.keyId = key.id;
  update.counter = counter;
  update.acknowledge = line.flags.count("--no-ack") == 0;
  const auto features = line.values.find("--feature");
  if (features != line.values.end()) {
    // Drops repeated ids but keeps the order of first mention: 3, 1, 3 becomes 3, 1. A set would
    // sort them.
    for (const std::string& feature : features->second) {
      bool known = false;
      for (const std::string& listed : update.features) known = known || listed == feature;
      if (!known) update.features.push_back(feature);
    }
  }
  // Computed from the update and the key's vendor code, so every field has to be filled in before
  // this call.
  const std::string tag = updateTag(update, key.vendorCode);

  std::string bytes;
  if (line.flags.count("--utf16") != 0) {
    // The name passed to v2cText and the conversion belong together. Converting before the output
    // is opened means that a refused id leaves no file behind.
    if (!toUtf16le(v2cText(update, tag, "UTF-16"), bytes)) {
      return failure(err, "--utf16 needs a key id and feature ids in UTF-8");
    }
  } else {
    bytes = v2cText(update, tag);
  }
  if (!writeBytes(outPath, bytes)) return failure(err, "cannot write the update file " + outPath);
  return exitOk;
}

int showKey(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  CommandLine line;
  std::string problem;
  // With no rules, any word that starts with "--" is refused as an unknown option.
  if (!parseWords(words, {}, line, problem)) return badArguments(err, problem);
  if (line.operands.size() != 1) return badArguments(err, "show takes one KEYFILE");
  SimulatedKey key;
  if (!readKey(line.operands[0], key, err)) return exitFailure;
  out << c2vText(key);
  // Forces buffered text out so that a write error shows in the stream state tested next.
  out.flush();
  return out ? exitOk : failure(err, "cannot write to the standard output");
}

}  // namespace

int runSimkey(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.empty()) return badArguments(err, "no command given");
  const std::string& command = arguments[0];
  const std::vector<std::string> words(arguments.begin() + 1, arguments.end());
  if (command == "create") return createKey(words, err);
  if (command == "issue") return issueUpdate(words, err);
  if (command == "show") return showKey(words, out, err);
  // Recognised only as the first word; "create --help" is an unknown option and ends with 2.
  if (command == "--help" || command == "help") {
    out << usageText;
    return exitOk;
  }
  return badArguments(err, "unknown command " + command);
}
