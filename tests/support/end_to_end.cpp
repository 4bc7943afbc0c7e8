#include "support/end_to_end.h"

#include <cstdlib>
#include <system_error>

#include "support/console_corpus.h"

namespace fs = std::filesystem;

namespace {

// Long enough for the largest run of the suites under wine, short enough that a program that
// hangs fails its test instead of holding up the whole suite.
constexpr int defaultRunTimeoutSeconds = 120;

}  // namespace

// A variable that is set but empty counts as unset, so the built path is used.
std::string programPath(const char* variable, const char* built) {
  const char* value = std::getenv(variable);
  return platformPath(value && *value ? value : built);
}

// Decodes each UTF-8 sequence to its code point and maps that to one byte; a character outside the
// mapped set, such as "«", becomes '?'.
std::string toWindows1251(const std::string& utf8) {
  std::string result;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // A lead byte that ends the text has nothing to combine with and is copied as it is, which
    // also keeps the reads below within the string.
    if (c < 0x80 || i + 1 == utf8.size()) {
      result += static_cast<char>(c);
      continue;
    }
    // Two- and three-byte sequences, the longest that the tests' characters take.
    unsigned code = 0;
    if (c >= 0xE0 && i + 2 < utf8.size()) {
      // For "—" (E2 80 94) this gives 0x2000 | 0x00 | 0x14 = 0x2014.
      code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      // Skips the two continuation bytes; the loop's own step passes the lead byte.
      i += 2;
    } else {
      code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    }
    if (code >= 0x410 && code <= 0x44F) {
      // The code points 0x410 to 0x44F fill 0xC0 to 0xFF in order; "Ё" and "ё" lie outside that
      // run and have their own branch.
      result += static_cast<char>(0xC0 + (code - 0x410));
    } else if (code == 0x401 || code == 0x451) {
      result += static_cast<char>(code == 0x401 ? 0xA8 : 0xB8);
    } else if (code == 0x2116) {  // "№"
      result += static_cast<char>(0xB9);
    } else if (code == 0x2014) {  // "—"
      result += static_cast<char>(0x97);
    } else {
      result += '?';
    }
  }
  return result;
}

// `buildDate` is expected with its trailing space, as shownBuildDate returns it, so the version
// line ends in a space before the line feed.
std::string bannerText(const std::string& buildDate) {
  return u8" Утилита обновления ключа HASP Sentinel.\n"
         u8" Copyright (c) keyfreshen project\n"
         u8"\n"
         u8"версия 1.00 от " + buildDate + u8"\n"
         u8" Файлы обновления V2C должны располагаться в поддиректории \"V2C\",\n"
         u8" файлы снимка ключа C2V в поддиректории \"C2V\". \n";
}

std::string logNameLine(const fs::path& log) {
  return u8"---- Лог файл :\"" + log.u8string() + u8"\" \n";
}

std::string shownBuildDate(const std::string& consoleOutput) {
  const std::vector<std::string> date =
      firstMatchGroups(consoleOutput, "[0-3][0-9]\\.[01][0-9]\\.20[0-9][0-9] ");
  // Output without a date gives an empty string, so the comparison with the banner fails instead
  // of an index going out of range.
  return date.empty() ? "" : date[0];
}

// This is a regular expression already, so logIs must join it unescaped, while the run's lines are
// escaped.
const std::string logHeaderPattern =
    "\r\r\n<--- [0-3][0-9]\\.[01][0-9]\\.20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] --->\r\n";

std::string keyIdStart(const std::string& id) {
  return u8" Ищется обновление для ключа с id=" + id;
}

std::string keyIdLine(const std::string& id) { return keyIdStart(id) + "\n"; }

std::string installed(const std::string& file) {
  return u8" Прошло обновление из файла \"" + file + u8"\"\n";
}

std::string failureLine(const std::string& file, const std::string& reason) {
  return u8" Ошибка при обновлении из файла \"" + file + u8"\" -" + reason + "\n";
}

// The advice is chosen by exact match of the whole reason. "HASP Key not found" has an empty
// entry, so only the failure line is returned; a reason that is not in the table gets the general
// advice to tell the vendor.
std::string refused(const std::string& file, const std::string& reason) {
  const struct {
    const char* reason;
    const char* advice;
  } advice[] = {
      {"Update was already installed",
       u8"   Это обновление уже установлено; файл можно убрать из папки \"V2C\".\n"},
      {"Another update must be installed first",
       u8"   Сначала установите предыдущее обновление; запросите его у поставщика.\n"},
      {"Update data consistency check failed",
       u8"   Файл повреждён или изменён; запросите у поставщика новый.\n"},
      {"Invalid update object", u8"   Файл повреждён или изменён; запросите у поставщика новый.\n"},
      {"Key with specified ID was not found",
       u8"   Обновление не подходит к этому ключу; сообщите об этом поставщику.\n"},
      {"HASP Key not found", ""},
      {u8"Слишком глубокая вложенность XML",
       u8"   Это не файл обновления ключа; запросите у поставщика новый файл.\n"},
      {u8"Недостаточно памяти", u8"   Закройте другие программы и запустите программу снова.\n"},
      {u8"Не удалось открыть файл: Windows не открывает файл с таким именем",
       u8"   Дайте файлу другое имя, например update1.v2c, и запустите программу снова.\n"},
  };
  const std::string lines = failureLine(file, reason);
  for (const auto& known : advice) {
    if (reason == known.reason) return lines + known.advice;
  }
  return lines + u8"   Сообщите об этой ошибке поставщику и приложите файл журнала.\n";
}

// Expects bare line feeds: "a\n" becomes "a\r\n", while a CR already in the input would be
// doubled.
std::string logLines(const std::string& utf8Lines) {
  std::string result;
  for (const char c : toWindows1251(utf8Lines)) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

::testing::AssertionResult logIs(const std::string& log, const std::vector<std::string>& runs) {
  std::string pattern;
  // The runs must be given in the order in which the log holds them, and each brings its own
  // header, so a run that logged nothing more still needs an empty entry.
  for (const std::string& lines : runs) pattern += logHeaderPattern + escapedForRegex(logLines(lines));
  if (matchesWhole(log, pattern)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "log was:\n" << log;
}

// The order matters: simkey needs simkeyProgram_ set before it can create the key. keyFile_ is
// already set by its member initializer, which relies on scratch_ being declared before it.
void EndToEnd::SetUp() {
  simkeyProgram_ = programPath("SIMKEY_PROGRAM", SIMKEY_PROGRAM);
  app_ = scratch_ / "app";
  fs::create_directories(app_);
  program_ = app_ / executableName("keyfreshen");
  fs::copy_file(programPath("KEYFRESHEN_PROGRAM", KEYFRESHEN_PROGRAM), program_);
  simkey({"create", keyFile_.string(), "--id", keyId});
}

void EndToEnd::startAfresh(const std::string& id) {
  simkey({"create", keyFile_.string(), "--id", id, "--force"});
  fs::remove_all(app_ / "V2C");
  fs::remove_all(app_ / "C2V");
  fs::remove(app_ / "keyfreshen.log");
}

ProcessResult EndToEnd::run(ProcessOptions options) {
  options.program = options.program.empty() ? program_.string() : options.program;
  if (options.workingDirectory.empty()) options.workingDirectory = app_.string();
  // The defaults go in at the front, so the entries a test gives itself come after them in the
  // list.
  options.environment.insert(options.environment.begin(),
                             {{"LC_ALL", "ru_RU.UTF-8"}, {"SIMKEY_FILE", keyFile_.string()}});
  // Zero stands for "not given"; a test's own timeout is kept.
  if (options.timeoutSeconds == 0) options.timeoutSeconds = defaultRunTimeoutSeconds;
  const ProcessResult result = runProcess(options);
  EXPECT_FALSE(result.timedOut) << "the program did not end within " << options.timeoutSeconds
                                << " s and was killed";
  // What the run printed, for the check of the guide's quotes; the log holds the earlier runs'
  // lines too, which are noted once. A log that a test holds under a lease is left alone.
  noteRunLines(fromConsoleBytes(result.out));
  const fs::path logPath = app_ / "keyfreshen.log";
  // With the error code, a log that does not exist gives false here instead of an exception.
  std::error_code error;
  if (fs::is_regular_file(logPath, error) && readableAtOnce(logPath.string())) {
    noteRunLines(windows1251ToUtf8(log()));
  }
  return result;
}

// EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT; after a
// failure the test goes on with whatever the command printed.
std::string EndToEnd::simkey(const std::vector<std::string>& arguments) {
  ProcessOptions options;
  options.program = simkeyProgram_;
  options.arguments = arguments;
  const ProcessResult result = runProcess(options);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result.out;
}

// An empty `forKey` means the fixture's own key. The extra options follow the key and the output
// path on the command line.
void EndToEnd::issue(const std::string& name, std::vector<std::string> options,
                     const fs::path& forKey) {
  fs::create_directories(app_ / "V2C");
  std::vector<std::string> arguments = {"issue", (forKey.empty() ? keyFile_ : forKey).string(),
                                        (app_ / "V2C" / name).string()};
  arguments.insert(arguments.end(), options.begin(), options.end());
  simkey(arguments);
}

std::string EndToEnd::keyState() { return simkey({"show", keyFile_.string()}); }

std::string EndToEnd::log() const { return readBytes(app_ / "keyfreshen.log"); }

// A missing "C2V" folder gives an empty list. Every entry of the folder is listed, whatever its
// name, in no particular order.
std::vector<std::string> EndToEnd::snapshotNames() const {
  std::vector<std::string> names;
  if (!fs::is_directory(app_ / "C2V")) return names;
  for (const auto& entry : fs::directory_iterator(app_ / "C2V")) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

namespace {

// A C2V file's name: anything, "_", the date and the time of day ("yymmdd-HHMMSS"), ".C2V".
bool isStampedC2vName(const std::string& name) {
  return matchesWhole(name, "^.*_[0-9]{6}-[0-2][0-9][0-5][0-9][0-5][0-9]\\.C2V$");
}

}  // namespace

// After a wrong count it returns early, since names[0] might not exist; a badly stamped name fails
// the test but the file is still read.
std::string EndToEnd::onlySnapshot() const {
  const std::vector<std::string> names = snapshotNames();
  EXPECT_EQ(names.size(), 1u);
  if (names.size() != 1) return "";
  EXPECT_TRUE(isStampedC2vName(names[0])) << names[0];
  return readBytes(app_ / "C2V" / names[0]);
}

std::string EndToEnd::recordLine(const std::string& name) const {
  std::string newest = name;
  if (newest.empty()) {
    for (const std::string& candidate : snapshotNames()) {
      // Names are compared as whole strings. The stamp puts the year first, so
      // "1_240131-120000.C2V" sorts before "1_240201-080000.C2V"; this follows time only among
      // names with the same text before the stamp.
      if (isStampedC2vName(candidate) && candidate > newest) newest = candidate;
    }
  }
  EXPECT_FALSE(newest.empty()) << "no C2V file";
  return u8" Состояние ключа записано в файл \"" + (app_ / "C2V" / newest).string() + "\"\n";
}

std::string EndToEnd::noUpdatesLine(const std::string& id) const {
  return u8" В папке \"" + (app_ / "V2C").string() + u8"\" нет файлов обновления для ключа с id=" +
         id + ".\n";
}

// The date is taken from the very output being checked, so a comparison with this text proves the
// banner's wording and layout but not which date it shows.
std::string EndToEnd::consoleStart(const ProcessResult& result) const {
  return bannerText(shownBuildDate(result.out)) + logNameLine(app_ / "keyfreshen.log");
}
