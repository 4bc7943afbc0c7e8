#include "identity/program_identity.h"

#include "build_date.h"
#include "filesystem/path_rules.h"
#include "text/word_tokenizer.h"

namespace {

// In calendar order, as the C library's asctime and the compiler's __DATE__ write them.
const char* const monthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// `text` padded on the left with zeros to at least `width` characters. Written out because a zero
// flag on a string conversion ("%02s") is undefined in standard C; only some C libraries pad it.
std::string zeroPadded(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), '0') + text : text;
}

}  // namespace

std::string formatBuildDate(const char* compilerDate) {
  WordTokenizer words(compilerDate);
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (words.tokenEquals(0, monthAbbreviations[i])) {
      month = i + 1;
      break;
    }
  }
  words.next();
  const std::string day = words.token();
  words.next();
  const std::string year = words.token();
  return zeroPadded(day, 2) + '.' + zeroPadded(std::to_string(month), 2) + '.' +
         zeroPadded(year, 4) + ' ';
}

std::string buildDateText() { return formatBuildDate(KEYFRESHEN_BUILD_DATE); }

std::string programFolder(const char* programPath) {
  const PathParts given = splitPath(programPath ? programPath : "");
  const std::string fileName = given.fileName + given.extension;
  std::vector<std::string> folders;
  if (!given.drive.empty() || !given.directory.empty()) {
    folders.push_back(given.drive + given.directory);
  } else if (!fileName.empty()) {
    folders = bareNameFolders();
  }
  // A folder that argument word 0 names is taken only when it holds the running file: a name
  // that another folder also holds (a file of that name along PATH, exec -a with a made-up path)
  // would install that folder's updates into this key and put the log and C2V file there.
  for (const std::string& folder : folders) {
    const std::string resolved = resolvedFolder(folder);
    if (!resolved.empty() && isRunningProgramFile(resolved + fileName)) return resolved;
  }
  return runningProgramFolder();
}
