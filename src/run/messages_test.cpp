#include "run/messages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

#include "support/console_corpus.h"

namespace {

// Windows-1251 as UTF-8, for the letters and signs that the program's texts use; an empty string
// for a byte beyond them, so that a text with another sign fails the test that converts it.
std::string toUtf8(const std::string& windows1251) {
  std::string utf8;
  for (const char c : windows1251) {
    const unsigned char byte = static_cast<unsigned char>(c);
    unsigned code = byte;
    if (byte >= 0xC0) {
      code = 0x0410 + (byte - 0xC0);  // А..я
    } else if (byte >= 0x80) {
      switch (byte) {
        case 0xA8: code = 0x0401; break;  // Ё
        case 0xB8: code = 0x0451; break;  // ё
        case 0x97: code = 0x2014; break;  // —
        case 0xAB: code = 0x00AB; break;  // «
        case 0xBB: code = 0x00BB; break;  // »
        case 0xB9: code = 0x2116; break;  // №
        default: return "";
      }
    }
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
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

// Runs of blanks, tabs and line ends as one blank: the guide wraps and indents its lines.
std::string withSingleBlanks(const std::string& text) {
  std::string result;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (blank && (result.empty() || result.back() == ' ')) continue;
    result += blank ? ' ' : c;
  }
  if (!result.empty() && result.back() == ' ') result.pop_back();
  return result;
}

TEST(Messages, TableHoldsEachMessageAtItsOwnPlace) {
  const std::vector<MessageEntry>& table = messageTable();
  ASSERT_EQ(table.size(), static_cast<std::size_t>(Message::closingPrompt) + 1);
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(table[i].message), i) << table[i].text;
  }
}

TEST(Messages, ValuesFillThePlacesInOrder) {
  EXPECT_EQ(messageText(Message::installFailed, {"u.v2c", "Update was already installed"}),
            " Ошибка при обновлении из файла \"u.v2c\" -Update was already installed\n");
  EXPECT_EQ(messageText(Message::bannerVersion, {"1.00", "04.03.2020 "}),
            "версия 1.00 от 04.03.2020 ");
  // A value that holds the sign of a place is taken as it is.
  EXPECT_EQ(messageText(Message::installed, {"{}.v2c"}), " Прошло обновление из файла \"{}.v2c\"\n");
  // Missing values leave their places; surplus ones are not used.
  EXPECT_EQ(messageText(Message::installFailed, {"u.v2c"}),
            " Ошибка при обновлении из файла \"u.v2c\" -{}\n");
  EXPECT_EQ(messageText(Message::bannerTitle, {"surplus"}),
            " Утилита обновления ключа HASP Sentinel.");
}

// Every line of the program's own texts fits a console window of 80 columns, but for the values
// that fill it, and shows on every console.
TEST(Messages, LinesFitEveryConsole) {
  for (const MessageEntry& entry : messageTable()) {
    std::istringstream lines(entry.text);
    std::string line;
    while (std::getline(lines, line)) {
      std::string withoutPlaces;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 2, "{}") == 0) {
          ++i;
        } else {
          withoutPlaces += line[i];
        }
      }
      EXPECT_LE(withoutPlaces.size(), 80u) << toUtf8(line);
      // Nothing that code page 866, which a redirected console may use, lacks: ASCII, the
      // Russian letters and "№", but no dash or quotation marks.
      for (const char c : line) {
        const unsigned char byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte < 0x80 || byte >= 0xC0 || byte == 0xA8 || byte == 0xB8 || byte == 0xB9)
            << toUtf8(line);
      }
    }
  }
}

// The line after an installation's failure says what to do, by what the key answered.
TEST(Messages, InstallAdviceFollowsWhatTheKeyAnswered) {
  const struct {
    KeyStatus status;
    Message advice;
  } cases[] = {
      {54, Message::adviceAlreadyInstalled},    {65, Message::adviceAlreadyInstalled},
      {55, Message::adviceEarlierUpdateFirst},  {17, Message::adviceDamagedUpdate},
      {19, Message::adviceDamagedUpdate},       {18, Message::adviceUpdateNotForThisKey},
      {20, Message::adviceUpdateNotForThisKey}, {21, Message::adviceUpdateNotForThisKey},
      {44, Message::adviceUpdateNotForThisKey}, {43, Message::adviceTellTheVendor},
      {3, Message::adviceTellTheVendor},        {12345, Message::adviceTellTheVendor},
      {-1, Message::adviceTellTheVendor},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installAdvice(c.status), messageText(c.advice)) << c.status;
  }
  EXPECT_EQ(installAdvice(54),
            "   Это обновление уже установлено; файл можно убрать из папки \"V2C\".\n");
  // A key that went away: the run's end says what to do.
  for (const KeyStatus gone : {7, 14, 33, 39}) EXPECT_EQ(installAdvice(gone), "") << gone;
  // After a file of the run that was not installed, an update asked for first may be that file;
  // no other advice changes.
  EXPECT_EQ(installAdvice(55, true),
            "   Сначала установите предыдущее обновление. Если оно среди файлов выше,\n"
            "   которые не установились, устраните причину и запустите программу снова;\n"
            "   иначе запросите его у поставщика.\n");
  EXPECT_EQ(installAdvice(55, false), messageText(Message::adviceEarlierUpdateFirst));
  for (const KeyStatus status : {54, 17, 18, 43, 7}) {
    EXPECT_EQ(installAdvice(status, true), installAdvice(status, false)) << status;
  }
}

// A failure of a file operation names what the system said and says what to do about it, by the
// kind of fault: an update file that cannot be read, and a C2V file, whose advice ends as the
// run's state asks (the key untouched, or a key whose present state a run can record).
TEST(Messages, WhatToDoFollowsTheCauseOfAFileOperationsFailure) {
  const struct {
    SystemError::Kind kind;
    const char* code;
    const char* cause;
    const char* fileAdvice;
    const char* c2vAdvice;
  } cases[] = {
      {SystemError::Kind::accessDenied, "EACCES", "нет доступа (EACCES)",
       "   Дайте права на чтение этого файла и запустите программу снова.\n",
       "Дайте права на запись в папку \"C2V\" и запустите программу снова"},
      {SystemError::Kind::held, "32", "файл занят другой программой (32)",
       "   Дождитесь, пока другая программа освободит файл, и запустите\n   программу снова.\n",
       "Дождитесь, пока другая программа освободит файл, и запустите программу снова"},
      {SystemError::Kind::inputOutput, "EIO", "ошибка ввода-вывода (EIO)",
       "   Проверьте диск и запустите программу снова.\n",
       "Проверьте диск и запустите программу снова"},
      {SystemError::Kind::notFound, "ENOENT", "файл не найден (ENOENT)",
       "   Проверьте, что файл на месте, и запустите программу снова.\n",
       "Проверьте диск и запустите программу снова"},
      {SystemError::Kind::noSpace, "ENOSPC", "нет места на диске (ENOSPC)",
       "   Проверьте этот файл и запустите программу снова.\n",
       "Освободите место на диске и запустите программу снова"},
      {SystemError::Kind::fileTooLarge, "EFBIG", "превышен допустимый размер файла (EFBIG)",
       "   Проверьте этот файл и запустите программу снова.\n",
       "Снимите ограничение на размер файлов и запустите программу снова"},
      {SystemError::Kind::readOnly, "EROFS", "диск доступен только для чтения (EROFS)",
       "   Проверьте этот файл и запустите программу снова.\n",
       "Сделайте диск доступным для записи и запустите программу снова"},
      {SystemError::Kind::other, "ELOOP", "системная ошибка (ELOOP)",
       "   Проверьте этот файл и запустите программу снова.\n",
       "Проверьте диск и запустите программу снова"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    SystemError error;
    error.kind = c.kind;
    error.code = c.code;
    EXPECT_EQ(systemErrorText(error), c.cause);
    EXPECT_EQ(unreadableFileReason(error), std::string("Не удалось прочитать файл: ") + c.cause);
    EXPECT_EQ(unreadableFileAdvice(error), c.fileAdvice);
    EXPECT_EQ(c2vAdvice(error, Message::adviceEnds), std::string(c.c2vAdvice) + ".\n");
    EXPECT_EQ(c2vAdvice(error, Message::adviceEndsWithTheRecord),
              std::string(c.c2vAdvice) + ":\nона запишет текущее состояние ключа.\n");
    noteRunLines(windows1251ToUtf8(
        messageText(Message::installFailed, {"u.v2c", unreadableFileReason(error)}) +
        unreadableFileAdvice(error) + c2vAdvice(error, Message::adviceEnds) +
        c2vAdvice(error, Message::adviceEndsWithTheRecord)));
  }
  EXPECT_EQ(systemErrorText(SystemError()), "");
}

// The administrators' guide explains every text that the program can write: each line of each
// message, but for the values that fill it, stands in the guide.
TEST(Messages, EveryTextHasItsEntryInTheGuide) {
  std::ifstream file(KEYFRESHEN_GUIDE, std::ios::binary);
  ASSERT_TRUE(file) << KEYFRESHEN_GUIDE;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  const std::string guide = withSingleBlanks(bytes.str());
  for (const MessageEntry& entry : messageTable()) {
    const std::string text = toUtf8(entry.text);
    ASSERT_FALSE(text.empty()) << "a sign beyond the guide's letters in: " << entry.text;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::size_t start = 0;
      while (start <= line.size()) {
        const std::size_t place = line.find("{}", start);
        const std::string piece = withSingleBlanks(
            line.substr(start, place == std::string::npos ? std::string::npos : place - start));
        // Quotes, stops and hyphens around a value say nothing by themselves.
        if (piece.size() > 3 && guide.find(piece) == std::string::npos) {
          ADD_FAILURE() << "not in the guide: \"" << piece << "\"";
        }
        if (place == std::string::npos) break;
        start = place + 2;
      }
    }
  }
}

}  // namespace
