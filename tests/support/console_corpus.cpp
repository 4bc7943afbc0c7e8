/*
 * Lines of text go into one process-wide set, which drops repeats and is written out as a file
 * when it is destroyed at the program's normal end. Without the environment variable the lines are
 * still gathered, but the destructor discards them. The converter beside it turns Windows-1251
 * bytes into the UTF-8 that the set expects.
 */
#include "support/console_corpus.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace {

class Corpus {
 public:
  ~Corpus() {
    const char* folder = std::getenv("KEYFRESHEN_CONSOLE_CORPUS");
    if (folder == nullptr || *folder == '\0' || lines_.empty()) return;
    try {
      std::filesystem::create_directories(folder);
      // Random hex digits keep test programs that share the folder from overwriting one another's
      // files.
      std::random_device random;
      std::ostringstream name;
      name << "lines-" << std::hex << random() << random() << ".txt";
      // Binary mode keeps each line's end a bare LF on Windows too.
      std::ofstream file(std::filesystem::path(folder) / name.str(), std::ios::binary);
      for (const std::string& line : lines_) file << line << '\n';
    } catch (...) {
      // A corpus that cannot be written leaves the check without these lines, which it reports.
    }
  }

  void add(const std::string& line) { lines_.insert(line); }

 private:
  std::set<std::string> lines_;
};

// Built on first use, so a program that notes no line has no corpus to write at its end.
Corpus& corpus() {
  static Corpus lines;
  return lines;
}

}  // namespace

void noteRunLines(const std::string& utf8Text) {
  try {
    std::size_t start = 0;
    while (start < utf8Text.size()) {
      std::size_t end = utf8Text.find('\n', start);
      if (end == std::string::npos) end = utf8Text.size();
      std::size_t last = end;
      while (last > start && utf8Text[last - 1] == '\r') --last;
      corpus().add(utf8Text.substr(start, last - start));
      start = end + 1;
    }
  } catch (...) {
  }
}

std::string windows1251ToUtf8(const std::string& text, bool* allKnown) {
  if (allKnown != nullptr) *allKnown = true;
  std::string utf8;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    unsigned code = byte;
    if (byte >= 0xC0) {
      // Both alphabets run without a gap here: 0xE0 gives 0x0410 + 0x20 = 0x0430, the small "а".
      code = 0x0410 + (byte - 0xC0);
    } else if (byte >= 0x80) {
      switch (byte) {
        case 0xA8: code = 0x0401; break;  // Ё
        case 0xB8: code = 0x0451; break;  // ё
        case 0xB9: code = 0x2116; break;  // №
        case 0x97: code = 0x2014; break;  // —
        case 0xAB: code = 0x00AB; break;  // «
        case 0xBB: code = 0x00BB; break;  // »
        default:
          code = '?';
          if (allKnown != nullptr) *allKnown = false;
          break;
      }
    }
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
      // Two bytes: 0x0410 becomes 0xD0 0x90.
      utf8 += static_cast<char>(0xC0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (code >> 12));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return utf8;
}
