#include "run/messages.h"

#include <cstddef>

namespace {

// Lines of our own are short enough for a console window of 80 columns, where no path or file
// name makes them longer. They hold no sign that the console's code page may lack (866 has no
// dash): redirected output would show "?" in its place.
const std::vector<MessageEntry> table = {
    {Message::bannerTitle, " Утилита обновления ключа HASP Sentinel."},
    {Message::bannerCopyright, " Copyright (c) {}"},
    {Message::bannerVersion, "версия {} от {}"},
    {Message::bannerFoldersV2c,
     " Файлы обновления V2C должны располагаться в поддиректории \"V2C\","},
    {Message::bannerFoldersC2v, " файлы снимка ключа C2V в поддиректории \"C2V\". "},
    {Message::logName, "---- Лог файл :\"{}\" \n"},
    {Message::keyIdLine, " Ищется обновление для ключа с id={}\n"},

    {Message::programFolderNotFound,
     "Не удалось определить папку программы.\n"
     "Ключ не изменялся.\n"
     "Скопируйте программу в папку, путь к которой состоит из латинских букв\n"
     "и цифр, и запустите её оттуда.\n"},
    {Message::lockWaiting,
     " Программа уже запущена из этой папки; ожидание её окончания (не более {} с).\n"},
    {Message::lockBusy,
     "Другой запуск программы из этой папки не закончился за {} с.\n"
     "Ключ не изменялся.\n"
     "Дождитесь окончания другого запуска и запустите программу снова.\n"},
    {Message::lockAbandoned, "Работа программы прервана; ключ не изменялся.\n"},
    {Message::lockUnsupported,
     "Не удалось заблокировать файл \"{}\":\n"
     "файловая система не поддерживает блокировку ({}).\n"
     "Ключ не изменялся.\n"
     "Запустите программу из папки на локальном диске.\n"},
    {Message::lockUnavailable, "Не удалось заблокировать файл \"{}\".\n"},
    {Message::lockAdviceAccessDenied,
     "Дайте права на чтение этого файла и на запись в папку программы\n"
     "и запустите программу снова.\n"},
    {Message::lockAdviceOther,
     "Файл блокировки должен быть обычным файлом, доступным для чтения, а папка\n"
     "программы должна быть доступна для записи. Удалите папку или ссылку на месте\n"
     "этого файла или дайте нужные права и запустите программу снова.\n"},
    {Message::lockHeld,
     "Не удалось открыть файл \"{}\":\n"
     "он занят другой программой ({}).\n"
     "Ключ не изменялся.\n"
     "Дождитесь, пока другая программа освободит файл, и запустите программу снова.\n"},
    {Message::heldFileWait,
     " Файл \"{}\" занят другой программой (например, антивирусом);\n"
     " ожидание не более {} с.\n"},
    {Message::logOpenFailed, "Не открыть на запись файл журнала "},
    {Message::logOpenAdvice,
     "Дайте права на запись в папку программы и в этот файл и запустите\n"
     "программу снова.\n"},
    {Message::logTakesNoMoreLines,
     "Не удалось дописать журнал \"{}\".\n"
     "Причина: {}.\n"
     "Следующие сообщения этого запуска выводятся только на экран.\n"},
    {Message::adviceRemoveWhatStandsThere,
     "Удалите то, что лежит на месте этого файла, и запустите программу снова.\n"},
    {Message::adviceCheckTheShare,
     "Проверьте диск или сетевую папку либо запустите программу из папки\n"
     "на локальном диске.\n"},
    {Message::userSpaceFileSystem,
     " Папка программы в файловой системе FUSE: блокировка и запись ненадёжны.\n"},
    {Message::subdirectoryFailed,
     "Попытка создания поддиректории \"{}\" завершилась неудачей.\n"
     "Ключ не изменялся.\n"
     "Дайте права на запись в папку программы и запустите программу снова.\n"},
    {Message::v2cIsAFile,
     "Вместо папки \"V2C\" найден файл \"{}\".\n"
     "Ключ не изменялся.\n"
     "Переименуйте этот файл (в нём может быть обновление), создайте папку \"V2C\",\n"
     "положите в неё файлы обновления и запустите программу снова.\n"},
    {Message::v2cUnreadable, "Не удалось прочитать папку \"{}\".\n"},
    {Message::v2cAdviceAccessDenied,
     "Дайте права на чтение этой папки и запустите программу снова.\n"},
    {Message::v2cAdviceCheckTheDisk,
     "Проверьте диск или сетевую папку и запустите программу снова.\n"},
    {Message::v2cAdviceNotFound, "Проверьте, что папка на месте, и запустите программу снова.\n"},
    {Message::v2cAdviceCheckTheFolder, "Проверьте эту папку и запустите программу снова.\n"},

    {Message::keyReadFailed, "Ошибка чтения данных с ключа -{}\n"},
    {Message::keyUntouchedCheckTheKey,
     "Ключ не изменялся.\n"
     "Проверьте, что ключ подключён, и запустите программу снова.\n"},
    {Message::c2vXmlBroken, " Ошибка  xml-структуры  в файле C2V в позиции {} - {}\n"},
    {Message::c2vIdMissing, " Нарушение в xml C2V  не найден в позиции <hasp id=\"..\"> \n"},
    {Message::keyIdUnusable, "Недопустимый id ключа: он не годится для имени файла C2V.\n"},
    {Message::keyUntouchedTellTheVendor,
     "Ключ не изменялся.\n"
     "Сообщите об ошибке поставщику ключа и приложите файл журнала.\n"},
    {Message::keyUntouched, "Ключ не изменялся.\n"},

    {Message::errorNoSpace, "нет места на диске ({})"},
    {Message::errorFileTooLarge, "превышен допустимый размер файла ({})"},
    {Message::errorInputOutput, "ошибка ввода-вывода ({})"},
    {Message::errorAccessDenied, "нет доступа ({})"},
    {Message::errorReadOnly, "диск доступен только для чтения ({})"},
    {Message::errorHeld, "файл занят другой программой ({})"},
    {Message::errorNotFound, "файл не найден ({})"},
    {Message::errorNotAPlainFile, "это не обычный файл ({})"},
    {Message::errorOther, "системная ошибка ({})"},
    {Message::errorCause, "Причина: {}.\n"},
    {Message::c2vAdviceNoSpace, "Освободите место на диске и запустите программу снова"},
    {Message::c2vAdviceFileTooLarge,
     "Снимите ограничение на размер файлов и запустите программу снова"},
    {Message::c2vAdviceCheckTheDisk, "Проверьте диск и запустите программу снова"},
    {Message::c2vAdviceAccessDenied,
     "Дайте права на запись в папку \"C2V\" и запустите программу снова"},
    {Message::c2vAdviceReadOnly, "Сделайте диск доступным для записи и запустите программу снова"},
    {Message::c2vAdviceHeld,
     "Дождитесь, пока другая программа освободит файл, и запустите программу снова"},
    {Message::adviceEnds, ".\n"},
    {Message::adviceEndsWithTheRecord, ":\nона запишет текущее состояние ключа.\n"},

    {Message::c2vPlaceFailed,
     "Не открыть на запись файл C2V \"{}\"\n"
     "Ключ не изменялся.\n"
     "Проверьте, что \"C2V\" является папкой, доступной для записи, и запустите\n"
     "программу снова.\n"},
    {Message::c2vIsAFile,
     "Не открыть на запись файл C2V \"{}\"\n"
     "Вместо папки \"C2V\" найден файл \"{}\".\n"
     "Ключ не изменялся.\n"
     "Переименуйте или уберите этот файл и запустите программу снова.\n"},
    {Message::roomNoSpace,
     "Не хватает места для следующей записи состояния ключа в файл C2V\n"
     "\"{}\".\n"
     "Файл \"{}\" не устанавливался.\n"
     "Освободите место на диске и запустите программу снова.\n"},
    {Message::roomFailed,
     "Не удалось выделить место для следующей записи состояния ключа в файл C2V\n"
     "\"{}\".\n"
     "Причина: {}.\n"
     "Файл \"{}\" не устанавливался.\n"},

    {Message::installed, " Прошло обновление из файла \"{}\"\n"},
    {Message::installFailed, " Ошибка при обновлении из файла \"{}\" -{}\n"},
    {Message::unopenableName, "Не удалось открыть файл: Windows не открывает файл с таким именем"},
    {Message::unopenableNameAdvice,
     "   Дайте файлу другое имя, например update1.v2c, и запустите программу снова.\n"},
    {Message::tooDeeplyNested, "Слишком глубокая вложенность XML"},
    {Message::tooDeeplyNestedAdvice,
     "   Это не файл обновления ключа; запросите у поставщика новый файл.\n"},
    {Message::fileOutOfMemory, "Недостаточно памяти"},
    {Message::fileOutOfMemoryAdvice,
     "   Закройте другие программы и запустите программу снова.\n"},
    {Message::fileUnreadable, "Не удалось прочитать файл: {}"},
    {Message::fileAdviceAccessDenied,
     "   Дайте права на чтение этого файла и запустите программу снова.\n"},
    {Message::fileAdviceHeld,
     "   Дождитесь, пока другая программа освободит файл, и запустите\n"
     "   программу снова.\n"},
    {Message::fileAdviceNotFound, "   Проверьте, что файл на месте, и запустите программу снова.\n"},
    {Message::fileAdviceCheckTheDisk, "   Проверьте диск и запустите программу снова.\n"},
    {Message::fileAdviceCheckTheFile, "   Проверьте этот файл и запустите программу снова.\n"},
    {Message::adviceAlreadyInstalled,
     "   Это обновление уже установлено; файл можно убрать из папки \"V2C\".\n"},
    {Message::adviceEarlierUpdateFirst,
     "   Сначала установите предыдущее обновление; запросите его у поставщика.\n"},
    {Message::adviceEarlierUpdateFirstOrAbove,
     "   Сначала установите предыдущее обновление. Если оно среди файлов выше,\n"
     "   которые не установились, устраните причину и запустите программу снова;\n"
     "   иначе запросите его у поставщика.\n"},
    {Message::adviceDamagedUpdate,
     "   Файл повреждён или изменён; запросите у поставщика новый.\n"},
    {Message::adviceUpdateNotForThisKey,
     "   Обновление не подходит к этому ключу; сообщите об этом поставщику.\n"},
    {Message::adviceTellTheVendor,
     "   Сообщите об этой ошибке поставщику и приложите файл журнала.\n"},

    {Message::recordLine, " Состояние ключа записано в файл \"{}\"\n"},
    {Message::recordWriteFailed, "Ошибка записи в файл C2V \"{}\"\n"},
    {Message::recordPlaceFailed, "Не открыть на запись файл C2V \"{}\"\n"},
    {Message::recordNotConfirmed, "Ошибка записи в файл C2V \"{}\"\n"},
    {Message::recordRefused, "Не открыть на запись файл C2V \"{}\"\n"},
    {Message::recordKeptElsewhere,
     "Состояние ключа сохранено под другим именем, в файле\n"
     "\"{}\".\n"
     "Отправьте поставщику этот файл.\n"},

    {Message::keyInstalledWithoutState,
     "Обновление из файла \"{}\" установлено,\n"
     "но ключ не сообщил своё новое состояние.\n"},
    {Message::keyInstallOutcomeUnknown,
     "Неизвестно, установилось ли обновление\n"
     "из файла \"{}\".\n"},
    {Message::keyLastConfirmedState,
     "Последнее подтверждённое ключом состояние записано в файл\n"
     "\"{}\".\n"},
    {Message::keyCheckAndRerun,
     "Проверьте, что ключ подключён, и запустите программу снова:\n"
     "она запишет текущее состояние ключа.\n"},
    {Message::otherKeyAnswered,
     "На запрос состояния ответил другой ключ (id={}).\n"},
    {Message::otherKeyAdvice,
     "Подключите только ключ с id={}\n"
     "и запустите программу снова: она запишет текущее состояние ключа.\n"},
    {Message::keyCameBack,
     "Связь с ключом прерывалась во время установки\n"
     "из файла \"{}\".\n"},
    {Message::restNotInstalled, "Остальные файлы обновления не устанавливались.\n"},
    {Message::rerunToInstall,
     "Запустите программу снова: она установит то, что не установилось.\n"},

    {Message::noUpdatesForTheKey, " В папке \"{}\" нет файлов обновления для ключа с id={}.\n"},
    {Message::filesWithoutAnUpdate, " Файлы, в которых не найдено обновление ключа ({}):\n"},
    {Message::fileWithoutAnUpdate, "   {}\n"},
    {Message::moreFilesWithoutAnUpdate, "   и ещё {}\n"},
    {Message::interrupted,
     "Работа программы прервана; остальные файлы обновления не устанавливались.\n"
     "Запустите программу снова, чтобы установить их.\n"},
    {Message::interruptedAllInstalled,
     " Работа программы прервана; все файлы обновления для ключа установлены.\n"},
    {Message::interruptedSomeNotInstalled,
     " Работа программы прервана; других файлов обновления для ключа нет.\n"
     " Файлы, которые не установились, названы выше.\n"},
    {Message::interruptedNoneForTheKey,
     " Работа программы прервана; других файлов обновления для ключа нет.\n"},
    {Message::outOfMemory,
     "Недостаточно памяти\n"
     "Закройте другие программы и запустите программу снова.\n"},
    {Message::closingPrompt,
     " Нажмите любую клавишу, чтобы закрыть окно (через 5 минут оно закроется само)."},
};

}  // namespace

// Gives out the table itself, not a copy, so the reference holds until static objects are
// destroyed at the program's end. The tests walk it to check that each entry's position equals its
// message's number, which is the condition the lookup in messageText rests on.
const std::vector<MessageEntry>& messageTable() { return table; }

// Builds the text in one pass from left to right. What a value brings in is not scanned again: a
// file named "{}.v2c" appears under that name and does not use up the value meant for the next
// place.
std::string messageText(Message message, std::initializer_list<std::string> values) {
  // The message's number is the index: bannerTitle is 0, bannerCopyright is 1. Neither the range
  // nor the entry's own message field is checked here, so an enumerator added without its entry at
  // the same place would shift the texts after it by one and send the last message past the
  // table's end.
  const char* text = table[static_cast<std::size_t>(message)].text;
  std::string result;
  // Points at the next value not yet used. With an empty list it equals end() from the start, so
  // the loop copies each "{}" as ordinary text.
  const std::string* value = values.begin();
  for (const char* c = text; *c != '\0'; ++c) {
    // Looking one character ahead stays within the text: c[0] is not the terminator here, so c[1]
    // is at worst the terminator itself. When the values have run out, the last condition sends
    // the braces to the copying branch.
    if (c[0] == '{' && c[1] == '}' && value != values.end()) {
      result += *value++;
      // Steps from '{' to '}', and the loop's own increment then passes '}'. Without this step a
      // '}' would follow each filled value.
      ++c;
    } else {
      // Also takes a '{' that no '}' follows. Bytes are copied unconverted; a Windows-1251 letter
      // is one byte, and the Russian ones lie above the ASCII range, so none of them can be
      // mistaken for a brace.
      result += *c;
    }
  }
  return result;
}

std::string systemErrorText(const SystemError& error) {
  Message what = Message::errorOther;
  switch (error.kind) {
    case SystemError::Kind::none: return "";
    case SystemError::Kind::noSpace: what = Message::errorNoSpace; break;
    case SystemError::Kind::fileTooLarge: what = Message::errorFileTooLarge; break;
    case SystemError::Kind::inputOutput: what = Message::errorInputOutput; break;
    case SystemError::Kind::accessDenied: what = Message::errorAccessDenied; break;
    case SystemError::Kind::readOnly: what = Message::errorReadOnly; break;
    case SystemError::Kind::held: what = Message::errorHeld; break;
    case SystemError::Kind::notFound: what = Message::errorNotFound; break;
    case SystemError::Kind::notAPlainFile: what = Message::errorNotAPlainFile; break;
    case SystemError::Kind::other: break;
  }
  return messageText(what, {error.code});
}

namespace {

// The cause, and that the key did not change, before the advice of a failure that comes before
// the key is asked.
std::string causeAndKeyUntouched(const SystemError& error) {
  std::string lines;
  if (error.kind != SystemError::Kind::none) {
    lines = messageText(Message::errorCause, {systemErrorText(error)});
  }
  return lines + messageText(Message::keyUntouched);
}

// The advice that a fault of the disk itself calls for, whichever file beside the program it
// concerns; an empty text for a fault whose advice is the file's own.
std::string diskAdvice(const SystemError& error) {
  switch (error.kind) {
    case SystemError::Kind::noSpace:
      return messageText(Message::c2vAdviceNoSpace) + messageText(Message::adviceEnds);
    case SystemError::Kind::readOnly:
      return messageText(Message::c2vAdviceReadOnly) + messageText(Message::adviceEnds);
    case SystemError::Kind::held:
      return messageText(Message::c2vAdviceHeld) + messageText(Message::adviceEnds);
    // An error of the medium, or of a network share and its client, which is where such errors
    // come from beside the program more often than from a local disk.
    case SystemError::Kind::inputOutput: return messageText(Message::adviceCheckTheShare);
    case SystemError::Kind::notAPlainFile:
      return messageText(Message::adviceRemoveWhatStandsThere);
    default: return "";
  }
}

}  // namespace

// Rights are asked for only where the system refused access: rights would not mend a failing
// disk or share, and an administrator who is told to give them looks in the wrong place.
std::string logOpenFailureLines(const SystemError& error) {
  std::string advice = diskAdvice(error);
  if (advice.empty()) {
    advice = error.kind == SystemError::Kind::accessDenied
                 ? messageText(Message::logOpenAdvice)
                 : messageText(Message::c2vAdviceCheckTheDisk) + messageText(Message::adviceEnds);
  }
  return causeAndKeyUntouched(error) + advice;
}

std::string lockFailureLines(const SystemError& error) {
  std::string advice = diskAdvice(error);
  if (advice.empty()) {
    advice = messageText(error.kind == SystemError::Kind::accessDenied
                             ? Message::lockAdviceAccessDenied
                             : Message::lockAdviceOther);
  }
  return causeAndKeyUntouched(error) + advice;
}

// Joins two entries: advice that stops without punctuation, and an ending that brings it. For
// noSpace, adviceEnds closes the sentence with ".\n", while adviceEndsWithTheRecord continues it
// with a colon and a second line. No separator is added, so another message passed as the ending
// would run straight on from the advice.
std::string c2vAdvice(const SystemError& error, Message ending) {
  // Serves the kinds without a case below: inputOutput, notFound and other. Kind none gets this
  // advice too, unlike in systemErrorText, so call this only for an operation that did fail.
  Message what = Message::c2vAdviceCheckTheDisk;
  switch (error.kind) {
    case SystemError::Kind::noSpace: what = Message::c2vAdviceNoSpace; break;
    case SystemError::Kind::fileTooLarge: what = Message::c2vAdviceFileTooLarge; break;
    case SystemError::Kind::accessDenied: what = Message::c2vAdviceAccessDenied; break;
    case SystemError::Kind::readOnly: what = Message::c2vAdviceReadOnly; break;
    case SystemError::Kind::held: what = Message::c2vAdviceHeld; break;
    default: break;
  }
  return messageText(what) + messageText(ending);
}

std::string v2cUnreadableMessage(const std::string& shownPath, const SystemError& error) {
  std::string message = messageText(Message::v2cUnreadable, {shownPath});
  if (error.kind != SystemError::Kind::none) {
    message += messageText(Message::errorCause, {systemErrorText(error)});
  }
  // An error of the medium, or of a share that went away, is no matter of rights.
  Message advice = Message::v2cAdviceCheckTheFolder;
  switch (error.kind) {
    case SystemError::Kind::accessDenied: advice = Message::v2cAdviceAccessDenied; break;
    case SystemError::Kind::inputOutput: advice = Message::v2cAdviceCheckTheDisk; break;
    case SystemError::Kind::notFound: advice = Message::v2cAdviceNotFound; break;
    default: break;
  }
  return message + messageText(Message::keyUntouched) + messageText(advice);
}

// The inner call fills the place in the outer text: accessDenied with "EACCES" gives "Не удалось
// прочитать файл: нет доступа (EACCES)". There is no line end, since installFailed supplies it
// when this reason fills its second place. For kind none the text stops after the colon and blank.
std::string unreadableFileReason(const SystemError& error) {
  return messageText(Message::fileUnreadable, {systemErrorText(error)});
}

// Unlike the advice for C2V files, these entries are complete, with their indent and line end, so
// they are returned without an ending and can directly follow the failure line.
std::string unreadableFileAdvice(const SystemError& error) {
  switch (error.kind) {
    case SystemError::Kind::accessDenied: return messageText(Message::fileAdviceAccessDenied);
    case SystemError::Kind::held: return messageText(Message::fileAdviceHeld);
    // Here a missing file has advice of its own, while c2vAdvice answers notFound with the advice
    // to check the disk.
    case SystemError::Kind::notFound: return messageText(Message::fileAdviceNotFound);
    case SystemError::Kind::inputOutput: return messageText(Message::fileAdviceCheckTheDisk);
    // Takes noSpace, fileTooLarge, readOnly and other, and also kind none, so this function does
    // not return an empty string for the absence of an error.
    default: return messageText(Message::fileAdviceCheckTheFile);
  }
}

// The flag changes the result for status 55 alone; status 54, for example, gives the same text
// with either value.
std::string installAdvice(KeyStatus status, bool earlierFileNotInstalled) {
  // Must come before the switch. Statuses such as 7, 14, 33 and 39 have no case there and would
  // otherwise fall to the default, telling the user to write to the vendor about a key that has
  // gone away.
  if (meansKeyIsGone(status)) return "";
  switch (status) {
    case 54:  // Update was already installed
    case 65:  // Specified V2C update already installed in the LLM
      return messageText(Message::adviceAlreadyInstalled);
    case 55:  // Another update must be installed first
      // If one file of the run could not be installed and a later one gets 55, the caller passes
      // true and the text points first to the files listed above, then to the vendor. With false
      // it names the vendor alone as the source.
      return messageText(earlierFileNotInstalled ? Message::adviceEarlierUpdateFirstOrAbove
                                                 : Message::adviceEarlierUpdateFirst);
    case 17:  // Invalid update object
    case 19:  // Update data consistency check failed
      return messageText(Message::adviceDamagedUpdate);
    // Despite its wording, 18 is not treated as a key that went away: it passes the check above
    // and is answered as an update that does not fit this key.
    case 18:  // Key with specified ID was not found
    case 20:  // Update not supported by this key
    case 21:  // Update counter mismatch
    case 44:  // Update installation not allowed
      return messageText(Message::adviceUpdateNotForThisKey);
    default:
      // Also receives numbers with no listed meaning, such as -1 or 12345, so an unfamiliar status
      // still yields a line of advice. A status needs its own case only when its advice differs
      // from this one.
      return messageText(Message::adviceTellTheVendor);
  }
}
