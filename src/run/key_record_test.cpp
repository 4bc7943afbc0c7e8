#include "run/key_record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "run/error_file.h"
#include "support/console_corpus.h"
#include "support/listing_faults.h"
#include "support/test_folder.h"

namespace {

// Which leftovers in "C2V" a stored record makes obsolete: only temporary files of a record of the
// same key, stamped no later than it. Another key's may be its only record.
TEST(KeyRecord, SupersedesOnlyEarlierTemporaryFilesOfTheSameKey) {
  const std::string record = "123456789_261213-101500.C2V";
  const struct {
    const char* leftover;
    bool superseded;
  } cases[] = {
      // The same key, earlier or in the same second, any case of the extension, any unique part.
      {"123456789_261213-101459.C2V.0123456789abcdef.tmp", true},
      {"123456789_261213-101500.C2V.0123456789abcdef.tmp", true},
      {"123456789_250101-000000.c2v.4711.TMP", true},
      // Later than the record: kept.
      {"123456789_261213-101501.C2V.0123456789abcdef.tmp", false},
      {"123456789_991231-235959.C2V.0123456789abcdef.tmp", false},
      // Other keys, however alike.
      {"12345678_261213-101459.C2V.0123456789abcdef.tmp", false},
      {"1234567890_261213-101459.C2V.0123456789abcdef.tmp", false},
      {"0123456789_261213-101459.C2V.0123456789abcdef.tmp", false},
      {"123456789_1_261213-101459.C2V.0123456789abcdef.tmp", false},
      {"_261213-101459.C2V.0123456789abcdef.tmp", false},
      // Not a temporary file of a C2V file's name.
      {"123456789_261213-101459.C2V", false},
      {"123456789_261213-101459_1.C2V", false},
      {"123456789_261213-101459.C2V.tmp", false},
      {"123456789_261213-101459.C2V.xyz.tmp", false},
      {"123456789_261213-101459.V2C.0123.tmp", false},
      {"123456789_2612131-01459.C2V.0123.tmp", false},
      {"123456789-261213-101459.C2V.0123.tmp", false},
      {"notes.tmp", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyRecord::supersedes(record, c.leftover), c.superseded) << c.leftover;
  }
  // A record whose own name is of another form supersedes nothing.
  EXPECT_FALSE(KeyRecord::supersedes("record.C2V", "123456789_250101-000000.C2V.0123.tmp"));
}

// A room that cannot be made says why: a full disk asks for space, anything else names the
// system's error and says what helps with it.
TEST(KeyRecord, RoomFailureSaysWhy) {
  const struct {
    SystemError::Kind kind;
    const char* code;
    const char* message;
  } cases[] = {
      {SystemError::Kind::noSpace, "ENOSPC",
       "Не хватает места для следующей записи состояния ключа в файл C2V\n\"C2V/k.C2V\".\n"
       "Файл \"u.v2c\" не устанавливался.\n"
       "Освободите место на диске и запустите программу снова.\n"},
      {SystemError::Kind::inputOutput, "EIO",
       "Не удалось выделить место для следующей записи состояния ключа в файл C2V\n\"C2V/k.C2V\".\n"
       "Причина: ошибка ввода-вывода (EIO).\n"
       "Файл \"u.v2c\" не устанавливался.\n"
       "Проверьте диск и запустите программу снова.\n"},
      {SystemError::Kind::fileTooLarge, "EFBIG",
       "Не удалось выделить место для следующей записи состояния ключа в файл C2V\n\"C2V/k.C2V\".\n"
       "Причина: превышен допустимый размер файла (EFBIG).\n"
       "Файл \"u.v2c\" не устанавливался.\n"
       "Снимите ограничение на размер файлов и запустите программу снова.\n"},
      {SystemError::Kind::accessDenied, "EACCES",
       "Не удалось выделить место для следующей записи состояния ключа в файл C2V\n\"C2V/k.C2V\".\n"
       "Причина: нет доступа (EACCES).\n"
       "Файл \"u.v2c\" не устанавливался.\n"
       "Дайте права на запись в папку \"C2V\" и запустите программу снова.\n"},
      {SystemError::Kind::readOnly, "EROFS",
       "Не удалось выделить место для следующей записи состояния ключа в файл C2V\n\"C2V/k.C2V\".\n"
       "Причина: диск доступен только для чтения (EROFS).\n"
       "Файл \"u.v2c\" не устанавливался.\n"
       "Сделайте диск доступным для записи и запустите программу снова.\n"},
      {SystemError::Kind::held, "32",
       "Не удалось выделить место для следующей записи состояния ключа в файл C2V\n\"C2V/k.C2V\".\n"
       "Причина: файл занят другой программой (32).\n"
       "Файл \"u.v2c\" не устанавливался.\n"
       "Дождитесь, пока другая программа освободит файл, и запустите программу снова.\n"},
      {SystemError::Kind::other, "1784",
       "Не удалось выделить место для следующей записи состояния ключа в файл C2V\n\"C2V/k.C2V\".\n"
       "Причина: системная ошибка (1784).\n"
       "Файл \"u.v2c\" не устанавливался.\n"
       "Проверьте диск и запустите программу снова.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    SystemError error;
    error.kind = c.kind;
    error.code = c.code;
    const std::string message = KeyRecord::roomFailure("C2V/k.C2V", "u.v2c", error);
    EXPECT_EQ(message, c.message);
    noteRunLines(windows1251ToUtf8(message));
  }
}

// A place for the C2V file that cannot be made ends the run before the key changes: a plain file
// standing where the folder "C2V" should be is named as such; a folder that is not there, as any
// other failure, asks for a folder that can be written.
TEST(KeyRecord, PlaceThatCannotBeMadeSaysWhatToCheck) {
  TestFolder folder;
  folder.writeFile("C2V", "an update saved under the folder's name");
  const std::string inFile = (folder / "C2V" / "k.C2V").string();
  const std::string inMissing = (folder / "missing" / "k.C2V").string();
  const struct {
    const std::string* path;
    std::string message;
  } cases[] = {
      {&inFile, "Не открыть на запись файл C2V \"" + inFile + "\"\n"
                "Вместо папки \"C2V\" найден файл \"" + folder.pathOf("C2V") + "\".\n"
                "Ключ не изменялся.\n"
                "Переименуйте или уберите этот файл и запустите программу снова.\n"},
      {&inMissing, "Не открыть на запись файл C2V \"" + inMissing + "\"\n"
                   "Ключ не изменялся.\n"
                   "Проверьте, что \"C2V\" является папкой, доступной для записи, и запустите\n"
                   "программу снова.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.path);
    KeyRecord record(*c.path);
    try {
      record.makePlace();
      ADD_FAILURE() << "the place was made";
    } catch (const ErrorFile& failure) {
      EXPECT_EQ(failure.message(), c.message);
      noteRunLines(windows1251ToUtf8(failure.message()));
    }
  }
  EXPECT_EQ(readBytes(folder / "C2V"), "an update saved under the folder's name");
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

// A listing of "C2V" that the system cuts short, when a stored record looks for the leftovers of
// earlier runs, costs nothing but those leftovers that it did not deliver: the record stands, and
// they wait for a later run, which removes them.
TEST(KeyRecord, LeftoversThatACutListingDidNotDeliverWaitForALaterRun) {
  const bool windows = std::filesystem::path::preferred_separator == '\\';
  for (const int delivered : {0, 3}) {
    SCOPED_TRACE(delivered);
    const TestFolder folder;
    const std::filesystem::path c2v = folder.makeDirectory("C2V");
    const std::vector<std::string> leftovers = {
        "42_250101-120000.C2V.0123456789abcdef.tmp", "42_250101-120000.C2V.1123456789abcdef.tmp",
        "42_250101-120000.C2V.2123456789abcdef.tmp", "42_250101-120000.C2V.3123456789abcdef.tmp"};
    for (const std::string& name : leftovers) writeBytes(c2v / name, "<hasp_info>partial");
    const std::string state = "<hasp_info><haspscope><hasp id=\"42\"/></haspscope></hasp_info>";
    {
      const std::unique_ptr<ListingFault> fault =
          cutListings(c2v, windows ? 1117 : EIO, delivered);
      ASSERT_TRUE(fault);
      KeyRecord record((c2v / "42_250102-120000.C2V").string());
      record.makePlace();
      EXPECT_NO_THROW(record.store(state));
      EXPECT_EQ(fault->struck(), 1);
      EXPECT_TRUE(record.stored());
      EXPECT_EQ(readBytes(c2v / "42_250102-120000.C2V"), state);
      std::size_t left = 0;
      for (const std::string& name : leftovers) left += std::filesystem::exists(c2v / name);
      // Of the entries delivered, "." and ".." and the record itself may be some.
      EXPECT_GE(left, leftovers.size() - static_cast<std::size_t>(delivered));
      if (delivered == 0) {
        EXPECT_EQ(left, leftovers.size());
      }
    }
    KeyRecord later((c2v / "42_250103-120000.C2V").string());
    later.makePlace();
    later.store(state);
    for (const std::string& name : leftovers) {
      EXPECT_FALSE(std::filesystem::exists(c2v / name)) << name;
    }
  }
}

}  // namespace
