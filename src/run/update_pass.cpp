#include "run/update_pass.h"

#include <pugixml.hpp>

#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "files/directories.h"
#include "files/file_lists.h"
#include "files/name_text.h"
#include "files/file_replacement.h"
#include "files/output_file.h"
#include "keyaccess/key_bridge.h"
#include "keyaccess/status_texts.h"
#include "keydocs/key_docs.h"
#include "run/error_file.h"

namespace {

const char snapshotExtension[] = ".C2V";

[[noreturn]] void fail(const std::ostringstream& message) { throw ErrorFile(message.str()); }

// The key's update information, or the end of the run when the key cannot give it.
std::string readKeyInfo() {
  std::string info;
  const KeyStatus status = getKeyInfo(updateInfoFormat().c_str(), info);
  if (status != 0) {
    std::ostringstream message;
    message << "Ошибка чтения данных с ключа -" << StatusTexts().textOf(status) << '\n';
    fail(message);
  }
  return info;
}

void report(OutputFile& log, std::ostream& console, const std::string& line) {
  log.write(line.data(), line.size());
  console << line << std::flush;
}

// The report line of an update file that was not installed, the reason directly after the hyphen.
std::string failureLine(const std::string& fileName, const char* reason) {
  std::ostringstream line;
  line << " Ошибка при обновлении из файла \"" << fileName << "\" -" << reason << '\n';
  return line.str();
}

// One update file's turn: installs it when it is issued for `keyId` and reports the outcome on
// the log and the console; files that cannot be read or parsed and files for other keys are
// passed over without a word. A file for this key that cannot be prepared (nesting deeper than
// any real update, memory that runs out) or installed is that file's failure, as is a file
// without a name to open it by; none of them ends the run. `snapshotText` becomes the
// acknowledgement of a successful installation, and empty when the key's state is unknown.
void tryUpdateFile(const ListedFile& file, const std::string& keyId, std::string& snapshotText,
                   OutputFile& log, std::ostream& console) {
  // Without a name to open it by, nobody can tell whom the file is for; it might be an update for
  // this key, so it is reported rather than passed over in silence.
  if (!file.isOpenable) {
    report(log, console,
           failureLine(file.name, "Не открыть файл: имя содержит символы вне кодовой страницы"));
    return;
  }
  // Opening a FIFO would wait for a writer that never comes: only plain files are loaded.
  if (!isPlainFile(file.path)) return;
  pugi::xml_document update;
  std::string updateKeyId;
  try {
    if (loadV2cDocument(update, file.path.c_str()).status != pugi::status_ok) return;
    updateKeyId = readKeyId(update, v2cIdPath);
  } catch (const std::bad_alloc&) {
    // Memory ran out before the file said which key it is for: passed over, as a file that the
    // parser itself could not load for lack of memory.
    return;
  }
  if (updateKeyId.empty() || updateKeyId != keyId) return;

  const std::string& fileName = file.name;
  // Checked on the tree, before the install text (one tab per level on every line) is made.
  if (isNestedDeeperThan(update, deepestUpdateNesting) ||
      isIndentedBeyond(update, installIndentBound, installIndentPerElementBound)) {
    report(log, console, failureLine(fileName, "Слишком глубокая вложенность XML"));
    return;
  }

  bool keyAsked = false;
  std::string acknowledgement;
  KeyStatus status = 0;
  try {
    const std::string installText = documentText(update);
    // The parsed tree of a large update takes more memory than its text: it is released before
    // the key API parses that text once more.
    update.reset();
    keyAsked = true;
    status = installKeyUpdate(installText.c_str(), acknowledgement);
  } catch (const std::bad_alloc&) {
    // The install text is gone with the stack; the tree goes too, so that the report and the
    // files after this one have the memory back.
    update.reset();
    // When memory ran out inside the installation, the key may have taken the update without
    // its acknowledgement reaching us: its state is asked for again before the C2V file is
    // written, so that the file records what the key holds.
    if (keyAsked) snapshotText.clear();
    report(log, console, failureLine(fileName, "Недостаточно памяти"));
    return;
  }

  if (status == 0) {
    std::ostringstream line;
    line << " Прошло обновление из файла \"" << fileName << "\"" << '\n';
    snapshotText.swap(acknowledgement);
    report(log, console, line.str());
  } else {
    report(log, console, failureLine(fileName, StatusTexts().textOf(status)));
  }
}

[[noreturn]] void failSnapshot(const char* what, const std::string& snapshotName) {
  std::ostringstream message;
  message << what << " \"" << toWindows1251Name(snapshotName) << "\"" << '\n';
  fail(message);
}

// Fills the C2V file's temporary file and renames it over the C2V name: two runs that name the
// same C2V file never mix their texts, and a run that ends halfway leaves no part of one.
void storeSnapshot(FileReplacement& snapshot, const std::string& snapshotName,
                   const std::string& snapshotText) {
  // A text that did not reach the disk whole (a full disk) records nothing: the part goes with
  // its temporary file, and a run after the cause is mended records the key's state.
  if (!snapshot.write(snapshotText)) failSnapshot("Ошибка записи в файл C2V", snapshotName);
  if (snapshot.putInPlace()) return;
  // The rename was refused (a folder in the C2V file's place; on Windows a read-only file or one
  // held open), but the temporary file holds the key's whole state and may be its only record:
  // it stays, and the report says where.
  snapshot.keep();
  std::ostringstream message;
  message << "Не открыть на запись файл C2V \"" << toWindows1251Name(snapshotName) << "\"" << '\n'
          << "Состояние ключа сохранено в файле \""
          << toWindows1251Name(temporaryNameFor(snapshotName)) << "\"" << '\n';
  fail(message);
}

}  // namespace

void runUpdatePass(OutputFile& log, const std::string& c2vDirectory,
                   const std::string& v2cDirectory, std::ostream& console) {
  std::string snapshotText = readKeyInfo();

  pugi::xml_document keyDocument;
  const pugi::xml_parse_result parsed = loadC2vDocument(keyDocument, snapshotText.c_str());
  if (parsed.status != pugi::status_ok) {
    std::ostringstream message;
    message << " Ошибка  xml-структуры  в файле C2V в позиции " << parsed.offset << " - "
            << parsed.description() << '\n';
    fail(message);
  }

  const std::string keyId = readKeyId(keyDocument, c2vIdPath);
  if (keyId.empty()) {
    std::ostringstream message;
    message << " Нарушение в xml C2V  не найден в позиции <hasp id=\"..\"> " << '\n';
    fail(message);
  }

  std::ostringstream keyIdLine;
  keyIdLine << " Ищется обновление для ключа с id=" << toWindows1251Name(keyId) << '\n';
  log.write(keyIdLine.str().data(), keyIdLine.str().size());

  // The key id names the C2V file: one that cannot name a file inside "C2V" ends the run before
  // any installation, so that no key changes without a C2V file recording it.
  if (!isUsableKeyId(keyId)) {
    std::ostringstream message;
    message << "Недопустимый id ключа" << '\n';
    fail(message);
  }

  const std::string snapshotName = snapshotFileName(c2vDirectory, keyId, snapshotExtension);
  // The C2V file's place is made sure of before the key can change: its temporary file is created
  // now, so that a "C2V" that is no folder, a folder without write permission or a name too long
  // for the system ends the run with the key untouched. Resolved as OutputFile resolves names, so
  // that a relative "C2V" is the current directory's. Every way out of the run but a C2V file put
  // in place or kept removes it.
  FileReplacement snapshot(OutputFile(nullptr, snapshotName).path());
  if (!snapshot.created()) failSnapshot("Не открыть на запись файл C2V", snapshotName);

  const std::vector<ListedFile> updateFiles = listFiles(v2cDirectory, "*");
  for (const ListedFile& file : updateFiles) {
    tryUpdateFile(file, keyId, snapshotText, log, console);
  }

  // An installation without acknowledgement leaves nothing to store; the key is asked for its
  // state once more so that the C2V file is never left empty.
  if (snapshotText.empty()) snapshotText = readKeyInfo();

  storeSnapshot(snapshot, snapshotName, snapshotText);
}
