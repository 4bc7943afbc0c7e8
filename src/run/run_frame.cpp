#include "run/run_frame.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "filesystem/directories.h"
#include "filesystem/file_lock.h"
#include "filesystem/output_file.h"
#include "filesystem/path_rules.h"
#include "identity/program_identity.h"
#include "run/error_file.h"
#include "run/interruption.h"
#include "run/update_pass.h"
#include "text/name_text.h"

namespace {

const char logName[] = "keyfreshen.log";
const char lockName[] = "keyfreshen.lock";
const char c2vName[] = "C2V";
const char v2cName[] = "V2C";

void printBanner(std::ostream& console) {
  console << " Утилита обновления ключа HASP Sentinel." << std::endl;
  const std::string copyright = " Copyright (c) " + versionValue("CompanyName");
  console << copyright << std::endl;
  console << std::endl
          << "версия " << versionValue("ProductVersion") << " от "
          << buildDateText() << std::endl
          << " Файлы обновления V2C должны располагаться в поддиректории \"V2C\","
          << std::endl
          << " файлы снимка ключа C2V в поддиректории \"C2V\". " << std::endl;
}

// Each run starts its part of the log with an empty line and the local date and time.
void writeLogHeader(OutputFile& log) {
  const std::time_t now = std::time(nullptr);
  char header[40] = "";
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(header, sizeof header, "\r\n<--- %d.%m.%Y %H:%M:%S --->\n", local);
  }
  log.write(header, std::strlen(header));
}

std::string ensureWorkingSubdirectory(const std::string& programFolder, const char* name) {
  std::string directory = ensureSubdirectory(programFolder.c_str(), name);
  if (directory.empty()) {
    std::ostringstream message;
    message << "Попытка создания поддиректории \"" << name << "\" завершилась неудачей." << '\n';
    throw ErrorFile(message.str());
  }
  return directory;
}

// A "V2C" that is no folder, or one that cannot be listed, would look like a folder without
// updates: the run would end as a success with nothing installed and not a word. It ends the
// run before the key is asked.
void checkUpdateFolder(const std::string& v2cDirectory) {
  std::ostringstream message;
  switch (folderAccess(v2cDirectory)) {
    case FolderAccess::listable:
      return;
    case FolderAccess::notAFolder:
      message << "Вместо папки \"V2C\" найден файл \"" << toWindows1251Name(v2cDirectory) << "\"."
              << '\n'
              << "Ключ не изменялся." << '\n'
              << "Удалите или переименуйте этот файл и запустите программу снова." << '\n';
      break;
    case FolderAccess::unreadable:
      message << "Не удалось прочитать папку \"" << toWindows1251Name(v2cDirectory) << "\"." << '\n'
              << "Ключ не изменялся." << '\n'
              << "Дайте права на чтение этой папки и запустите программу снова." << '\n';
      break;
  }
  throw ErrorFile(message.str());
}

// The lock of the program folder, beside the log: two runs that overlap would each store the
// state they saw, so the newest C2V file could hold an older state than the key's, and their log
// lines would mix. The run goes on only while it holds the lock; where it cannot be had, for any
// reason, the run ends before the key is asked.
std::unique_ptr<ExclusiveFileLock> lockProgramFolder(const OutputFile& log, std::ostream& console,
                                                     std::chrono::milliseconds bound) {
  const std::string lockPath = pathBesideExecutable(log.path().c_str(), lockName);
  auto lock = std::make_unique<ExclusiveFileLock>(
      lockPath, bound,
      [&console] {
        console << " Программа уже работает в этой папке; ожидается окончание другого запуска"
                << std::endl;
      },
      interruptionRequested);
  std::ostringstream message;
  switch (lock->state()) {
    case ExclusiveFileLock::State::held:
      return lock;
    case ExclusiveFileLock::State::busy:
      message << "Другой запуск программы в этой папке не закончился за отведённое время." << '\n'
              << "Ключ не изменялся; запустите программу позже." << '\n';
      break;
    case ExclusiveFileLock::State::abandoned:
      message << "Работа программы прервана; ключ не изменялся." << '\n';
      break;
    case ExclusiveFileLock::State::unsupported:
      message << "Не удалось заблокировать файл \"" << toWindows1251Name(lockPath)
              << "\": файловая система не поддерживает блокировку." << '\n'
              << "Ключ не изменялся. Запустите программу из папки на локальном диске." << '\n';
      break;
    case ExclusiveFileLock::State::unavailable:
      message << "Не получить блокировку файла \"" << toWindows1251Name(lockPath) << "\"" << '\n'
              << "Ключ не изменялся. Файл блокировки должен быть обычным файлом, доступным для "
                 "чтения (удалите его, если это папка или ссылка, или дайте права на чтение), "
                 "а папка программы - доступной для записи; затем запустите программу снова."
              << '\n';
      break;
  }
  throw ErrorFile(message.str());
}

// The bound in whole seconds, rounded up, as the word to the user states it.
long long wholeSecondsOf(std::chrono::milliseconds bound) {
  return (bound.count() + 999) / 1000;
}

}  // namespace

HeldFileWaiting HeldFileWord::waiting(std::chrono::milliseconds bound) const {
  HeldFileWaiting waiting;
  waiting.bound = bound;
  // One pointer: the function keeps it without taking memory.
  waiting.onLongWait = [this](const std::string& path, std::chrono::milliseconds limit) {
    tell(path, limit);
  };
  return waiting;
}

void HeldFileWord::tell(const std::string& path, std::chrono::milliseconds bound) const {
  try {
    std::ostringstream line;
    line << " Файл \"" << toWindows1251Name(path)
         << "\" занят другой программой (например, антивирусом); ожидание не более "
         << wholeSecondsOf(bound) << " с." << '\n';
    if (logTakesLines_ && path != log_.path()) log_.write(line.str().data(), line.str().size());
    console_ << line.str() << std::flush;
  } catch (const std::bad_alloc&) {
    // The word is left out and the wait goes on: memory that runs out in the middle of storing a
    // record must not cost the record.
  }
}

int runKeyfreshen(const char* programPath, std::ostream& console,
                  std::chrono::milliseconds lockWaitBound,
                  std::chrono::milliseconds heldFileWaitBound) {
  printBanner(console);

  // Every file of the run is placed from this one folder, found once and in one way: argument
  // word 0 read in two ways (as text, through the file system) can name two folders, and the key
  // would then change with its C2V file where nobody looks for it. The folder ends in its
  // separator, so that each file's name is placed in it.
  const std::string folder = programFolder(programPath);
  if (folder.empty()) {
    // Neither the log nor "C2V" has a place: the key is not asked.
    const std::string report = ErrorFile("Не найти папку программы\n").reportText();
    console << report << std::endl;
    return 1;
  }
  return runInProgramFolder(folder, console, lockWaitBound, heldFileWaitBound);
}

int runInProgramFolder(const std::string& folder, std::ostream& console,
                       std::chrono::milliseconds lockWaitBound,
                       std::chrono::milliseconds heldFileWaitBound) {
  OutputFile log(folder.c_str(), logName);
  std::ostringstream logLine;
  logLine << "---- Лог файл :\"" << toWindows1251Name(log.path()) << "\" " << '\n';
  console << logLine.str() << std::flush;

  // Until the run holds its lock and has opened the log, another run may be writing to it.
  HeldFileWord word(console, log);
  const ScopedHeldFileWaiting waiting(word.waiting(heldFileWaitBound));

  // Held to the end of the run, the failure report included.
  std::unique_ptr<ExclusiveFileLock> lock;
  try {
    try {
      // Before the log is opened: a run that gives up waiting writes nothing to it (a log never
      // opened takes no report), so the other run's part of the log stays whole.
      lock = lockProgramFolder(log, console, lockWaitBound);
      if (!log.open("a")) throw ErrorFile("Не открыть на запись файл журнала ", log);
      word.letLogTakeLines();
      writeLogHeader(log);
      const std::string c2vDirectory = ensureWorkingSubdirectory(folder, c2vName);
      const std::string v2cDirectory = ensureWorkingSubdirectory(folder, v2cName);
      checkUpdateFolder(v2cDirectory);
      runUpdatePass(log, c2vDirectory, v2cDirectory, console);
    } catch (const std::bad_alloc&) {
      // Memory that runs out outside an update file's turn (that is the file's own failure) ends
      // the run with a report, not a crash.
      throw ErrorFile("Недостаточно памяти\n");
    }
  } catch (const ErrorFile& error) {
    const std::string report = error.reportText();
    console << report << std::endl;
    // A run that gave up waiting for the lock leaves the log to the run that holds it. When the
    // log cannot be opened this writes nothing, and nothing more can be reported.
    if (lock) log.write(report.data(), report.size());
    return 1;
  }
  return 0;
}
