#include "run/messages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/console_corpus.h"

namespace {

// Windows-1251 as UTF-8; an empty string for a byte beyond the letters and signs that the
// program's texts use, so that a text with another sign fails the test that converts it.
std::string toUtf8(const std::string& windows1251) {
  bool allKnown = true;
  const std::string utf8 = windows1251ToUtf8(windows1251, &allKnown);
  return allKnown ? utf8 : "";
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

// The values that fill each message's places in a width check, in order: a value of bounded width
// at its widest, as the program fills it; a value that the program cannot bound (a path, a file
// name, a text of the key's or of the parser's) counted as empty, with what it is. A message with
// places that this table does not name fails the check, so that each new one says how it counts.
struct Fill {
  const char* widest;    // empty: counted as empty
  const char* what;
};
const char widestCode[] = "ENOTRECOVERABLE";  // the longest name of an errno value
// The longest name of a type of entry that is no plain file (Windows' attribute of a link).
const char widestTypeName[] = "FILE_ATTRIBUTE_REPARSE_POINT";
const char widestCause[] = "это не обычный файл (FILE_ATTRIBUTE_REPARSE_POINT)";
// A real key id is a decimal number of at most 20 digits (file_lists.h).
const char widestKeyId[] = "18446744073709551615";
// A file's name as long as the program's own lines must take and still fit: 40 characters. The
// lines that the program has always written keep their form and count a name as empty.
const char longFileName[] = "update-2026-12-31-for-key-1234567890.v2c";
static_assert(sizeof longFileName == 40 + 1, "a name of 40 characters");
const char widestCount[] = "4294967295";

const std::map<Message, std::vector<Fill>>& fills() {
  static const std::map<Message, std::vector<Fill>> table = {
      {Message::bannerCopyright, {{"", "the maker's name"}}},
      {Message::bannerVersion, {{"1.00", "the product version"}, {"04.03.2020 ", "the build date"}}},
      {Message::logName, {{"", "the log's path"}}},
      {Message::keyIdLine, {{widestKeyId, "the key id"}}},
      {Message::lockWaiting, {{"60", "the bound in seconds"}}},
      {Message::lockBusy, {{"60", "the bound in seconds"}}},
      {Message::lockUnsupported, {{"", "the lock file's path"}, {widestCode, "the lock's error"}}},
      {Message::lockUnavailable, {{"", "the lock file's path"}}},
      {Message::lockHeld, {{"", "the lock file's path"}, {widestCode, "the opening's error"}}},
      {Message::heldFileWait, {{"", "the held file's path"}, {"30", "the bound in seconds"}}},
      {Message::logTakesNoMoreLines, {{"", "the log's path"}, {widestCause, "what the system said"}}},
      {Message::subdirectoryFailed, {{"C2V", "the folder's name"}}},
      {Message::v2cIsAFile, {{"", "the path of V2C"}}},
      {Message::v2cUnreadable, {{"", "the path of V2C"}}},
      {Message::keyReadFailed, {{"", "the key's status text"}}},
      {Message::c2vXmlBroken, {{"4294967295", "the position"}, {"", "the parser's wording"}}},
      {Message::errorNoSpace, {{widestCode, "the system's error"}}},
      {Message::errorFileTooLarge, {{widestCode, "the system's error"}}},
      {Message::errorInputOutput, {{widestCode, "the system's error"}}},
      {Message::errorAccessDenied, {{widestCode, "the system's error"}}},
      {Message::errorReadOnly, {{widestCode, "the system's error"}}},
      {Message::errorHeld, {{widestCode, "the system's error"}}},
      {Message::errorNotFound, {{widestCode, "the system's error"}}},
      {Message::errorNotAPlainFile, {{widestTypeName, "the system's error or the entry's type"}}},
      {Message::errorOther, {{widestCode, "the system's error"}}},
      {Message::errorCause, {{widestCause, "what the system said"}}},
      {Message::c2vPlaceFailed, {{"", "the C2V file's path"}}},
      {Message::c2vIsAFile, {{"", "the C2V file's path"}, {"", "the path of C2V"}}},
      {Message::roomNoSpace, {{"", "the C2V file's path"}, {longFileName, "the update file's name"}}},
      {Message::roomFailed,
       {{"", "the C2V file's path"}, {widestCause, "what the system said"},
        {longFileName, "the update file's name"}}},
      {Message::installed, {{"", "the update file's name, in a line as it has always been"}}},
      {Message::installFailed,
       {{"", "the update file's name, in a line as it has always been"},
        {"", "the key's status text or the program's reason"}}},
      {Message::fileUnreadable, {{widestCause, "what the system said"}}},
      {Message::recordLine, {{"", "the C2V file's path"}}},
      {Message::recordWriteFailed, {{"", "the C2V file's path"}}},
      {Message::recordPlaceFailed, {{"", "the C2V file's path"}}},
      {Message::recordNotConfirmed, {{"", "the C2V file's path"}}},
      {Message::recordRefused, {{"", "the C2V file's path"}}},
      {Message::recordKeptElsewhere, {{"", "the path of the file that holds the state"}}},
      {Message::keyInstalledWithoutState, {{longFileName, "the update file's name"}}},
      {Message::keyInstallOutcomeUnknown, {{longFileName, "the update file's name"}}},
      {Message::keyLastConfirmedState, {{"", "the C2V file's path"}}},
      {Message::otherKeyAnswered, {{widestKeyId, "the other key's id"}}},
      {Message::otherKeyAdvice, {{widestKeyId, "the key id"}}},
      {Message::keyCameBack, {{longFileName, "the update file's name"}}},
      {Message::noUpdatesForTheKey, {{"", "the path of V2C"}, {widestKeyId, "the key id"}}},
      {Message::filesWithoutAnUpdate, {{widestCount, "how many"}}},
      {Message::fileWithoutAnUpdate, {{longFileName, "a file's name"}}},
      {Message::moreFilesWithoutAnUpdate, {{widestCount, "how many more"}}},
  };
  return table;
}

std::size_t placesIn(const char* text) {
  std::size_t places = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (c[0] == '{' && c[1] == '}') ++places;
  }
  return places;
}

// Every line of the program's own texts fits a console window of 80 columns as it is printed: each
// value of bounded width at its widest (a bound in seconds, a key id, what the system said), a
// file's name at 40 characters, only the values that the program cannot bound (a path, a text of
// the key's) counted as empty, and a failure names which those were.
// No line holds a sign that code page 866, which a redirected console may use, lacks: ASCII, the
// Russian letters and "№", but no dash or quotation marks.
TEST(Messages, LinesFitEveryConsole) {
  for (const MessageEntry& entry : messageTable()) {
    const std::size_t places = placesIn(entry.text);
    std::vector<Fill> filled;
    if (places != 0) {
      const auto found = fills().find(entry.message);
      if (found == fills().end() || found->second.size() != places) {
        ADD_FAILURE() << "no fills for the " << places << " places of: " << toUtf8(entry.text);
        continue;
      }
      filled = found->second;
    }
    std::string text;
    std::string emptyOnes;
    std::size_t place = 0;
    for (const char* c = entry.text; *c != '\0'; ++c) {
      if (c[0] == '{' && c[1] == '}') {
        text += filled[place].widest;
        if (*filled[place].widest == '\0') {
          emptyOnes += " {" + std::to_string(place + 1) + "} " + filled[place].what + ";";
        }
        ++place;
        ++c;
      } else {
        text += *c;
      }
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      EXPECT_LE(line.size(), 80u)
          << toUtf8(line) << (emptyOnes.empty() ? "" : "\n  counted as empty:" + emptyOnes);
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

// A folder of update files that cannot be listed whole: the folder, what the system said, that the
// key did not change, and advice by the kind of fault. An error of the medium or of a share is no
// matter of rights.
TEST(Messages, FolderThatCannotBeListedGetsAdviceThatFitsTheError) {
  const struct {
    SystemError::Kind kind;
    const char* code;
    const char* causeLine;
    const char* advice;
  } cases[] = {
      {SystemError::Kind::accessDenied, "EACCES", "Причина: нет доступа (EACCES).\n",
       "Дайте права на чтение этой папки и запустите программу снова.\n"},
      {SystemError::Kind::inputOutput, "64", "Причина: ошибка ввода-вывода (64).\n",
       "Проверьте диск или сетевую папку и запустите программу снова.\n"},
      {SystemError::Kind::notFound, "ENOENT", "Причина: файл не найден (ENOENT).\n",
       "Проверьте, что папка на месте, и запустите программу снова.\n"},
      {SystemError::Kind::other, "ELOOP", "Причина: системная ошибка (ELOOP).\n",
       "Проверьте эту папку и запустите программу снова.\n"},
      {SystemError::Kind::held, "32", "Причина: файл занят другой программой (32).\n",
       "Проверьте эту папку и запустите программу снова.\n"},
      {SystemError::Kind::noSpace, "ENOSPC", "Причина: нет места на диске (ENOSPC).\n",
       "Проверьте эту папку и запустите программу снова.\n"},
      // Nothing said: no cause line.
      {SystemError::Kind::none, "", "", "Проверьте эту папку и запустите программу снова.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    SystemError error;
    error.kind = c.kind;
    error.code = c.code;
    const std::string message = v2cUnreadableMessage("C:\\app\\V2C", error);
    EXPECT_EQ(message, std::string("Не удалось прочитать папку \"C:\\app\\V2C\".\n") +
                           c.causeLine + "Ключ не изменялся.\n" + c.advice);
    noteRunLines(windows1251ToUtf8(message));
  }
}

// A log that cannot be opened, or a lock file that cannot be locked, names what the system said
// and says what to do about that: rights only where access was denied, the disk or the share
// (or a local disk) for an error of the medium, never rights for an I/O error.
TEST(Messages, LogAndLockFailuresNameTheCauseAndAskForRightsOnlyWhereAccessWasDenied) {
  const char rightsToTheLog[] =
      "Дайте права на запись в папку программы и в этот файл и запустите\nпрограмму снова.\n";
  const char rightsToTheLock[] =
      "Дайте права на чтение этого файла и на запись в папку программы\n"
      "и запустите программу снова.\n";
  const char checkTheShare[] =
      "Проверьте диск или сетевую папку либо запустите программу из папки\n"
      "на локальном диске.\n";
  const char freeSpace[] = "Освободите место на диске и запустите программу снова.\n";
  const char writableDisk[] = "Сделайте диск доступным для записи и запустите программу снова.\n";
  const char waitForTheHolder[] =
      "Дождитесь, пока другая программа освободит файл, и запустите программу снова.\n";
  const char removeIt[] =
      "Удалите то, что лежит на месте этого файла, и запустите программу снова.\n";
  const char checkTheDisk[] = "Проверьте диск и запустите программу снова.\n";
  const char lockFileAndFolder[] =
      "Файл блокировки должен быть обычным файлом, доступным для чтения, а папка\n"
      "программы должна быть доступна для записи. Удалите папку или ссылку на месте\n"
      "этого файла или дайте нужные права и запустите программу снова.\n";
  const struct {
    SystemError::Kind kind;
    const char* code;
    const char* cause;  // empty: no line of cause
    const char* logAdvice;
    const char* lockAdvice;
  } cases[] = {
      {SystemError::Kind::accessDenied, "EACCES", "Причина: нет доступа (EACCES).\n",
       rightsToTheLog, rightsToTheLock},
      {SystemError::Kind::inputOutput, "EIO", "Причина: ошибка ввода-вывода (EIO).\n",
       checkTheShare, checkTheShare},
      {SystemError::Kind::inputOutput, "59", "Причина: ошибка ввода-вывода (59).\n",
       checkTheShare, checkTheShare},
      {SystemError::Kind::noSpace, "ENOSPC", "Причина: нет места на диске (ENOSPC).\n", freeSpace,
       freeSpace},
      {SystemError::Kind::readOnly, "EROFS",
       "Причина: диск доступен только для чтения (EROFS).\n", writableDisk, writableDisk},
      {SystemError::Kind::held, "EAGAIN", "Причина: файл занят другой программой (EAGAIN).\n",
       waitForTheHolder, waitForTheHolder},
      {SystemError::Kind::notAPlainFile, "S_IFIFO", "Причина: это не обычный файл (S_IFIFO).\n",
       removeIt, removeIt},
      {SystemError::Kind::notAPlainFile, "ELOOP", "Причина: это не обычный файл (ELOOP).\n",
       removeIt, removeIt},
      {SystemError::Kind::notFound, "ENOENT", "Причина: файл не найден (ENOENT).\n", checkTheDisk,
       lockFileAndFolder},
      {SystemError::Kind::fileTooLarge, "EFBIG",
       "Причина: превышен допустимый размер файла (EFBIG).\n", checkTheDisk, lockFileAndFolder},
      {SystemError::Kind::other, "EBADF", "Причина: системная ошибка (EBADF).\n", checkTheDisk,
       lockFileAndFolder},
      {SystemError::Kind::none, "", "", checkTheDisk, lockFileAndFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    SystemError error;
    error.kind = c.kind;
    error.code = c.code;
    const std::string start = std::string(c.cause) + "Ключ не изменялся.\n";
    EXPECT_EQ(logOpenFailureLines(error), start + c.logAdvice);
    EXPECT_EQ(lockFailureLines(error), start + c.lockAdvice);
    noteRunLines(windows1251ToUtf8(logOpenFailureLines(error) + lockFailureLines(error)));
  }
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
