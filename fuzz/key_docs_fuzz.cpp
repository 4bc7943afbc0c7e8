// libFuzzer target for the key documents: the input, whatever its bytes, is read as the key's
// update information (C2V text, as the key API returns it) and as an update file (V2C, from a
// file as the update pass finds it: read whole through one opening, its bytes parsed). Beyond the
// sanitizers' own checks it holds the update pass to what it relies on: the bytes parse exactly as
// pugixml's own load of the file does (the same status, position and tree), and the install text
// of a parsed update file parses again and names the same key, so that the key API is handed the
// update that was matched. Not a test of pugixml's grammar; the unit tests pin down the
// documents' exact readings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "filesystem/file_reading.h"
#include "keydocs/key_docs.h"

namespace {

// The file the update-file half reads, in a folder of its own under the temporary folder, made
// once and removed when the fuzzer ends normally.
class UpdateFile {
 public:
  UpdateFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "key-docs-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    path_ = (folder_ / "update.v2c").string();
  }
  ~UpdateFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  UpdateFile(const UpdateFile&) = delete;
  UpdateFile& operator=(const UpdateFile&) = delete;

  const std::string& write(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr) std::abort();
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) std::abort();
    return path_;
  }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

// Gathers a document's text.
class StringSink : public pugi::xml_writer {
 public:
  explicit StringSink(std::string& text) : text_(text) {}
  void write(const void* bytes, std::size_t size) override {
    text_.append(static_cast<const char*>(bytes), size);
  }

 private:
  std::string& text_;
};

void readAsC2v(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  pugi::xml_document document;
  const bool parsed = loadC2vDocument(document, text.c_str());
  // Read the id whatever the outcome: a failed parse leaves a partial tree that is still walked.
  readKeyId(document, c2vIdPath);
  if (parsed) documentText(document);
}

// The whole tree that a load left, a failed one's part included, as text.
std::string treeText(const pugi::xml_document& document) {
  std::string text;
  StringSink sink(text);
  document.save(sink, "", pugi::format_raw | pugi::format_no_declaration);
  return text;
}

void readAsV2c(const std::uint8_t* data, std::size_t size) {
  static UpdateFile file;
  const std::string& path = file.write(data, size);
  pugi::xml_document document;
  FileReading reading = readListedFile(
      path, true, {pugi::get_memory_allocation_function(), pugi::get_memory_deallocation_function()});
  if (reading.outcome != FileReading::Outcome::read) std::abort();
  const std::size_t read = reading.bytes.size();
  if (read != size) std::abort();
  const pugi::xml_parse_result result = loadV2cDocument(document, reading.bytes.takeOver(), read);

  pugi::xml_document fromPath;
  const pugi::xml_parse_result pathResult = loadV2cDocument(fromPath, path.c_str());
  if (result.status != pathResult.status || result.offset != pathResult.offset ||
      treeText(document) != treeText(fromPath)) {
    std::abort();
  }

  const std::string keyId = readKeyId(document, v2cIdPath);
  readKeyId(document, c2vIdPath);
  if (!result) return;
  // The key API reads the install text as a zero-terminated UTF-8 text, as loadC2vDocument does.
  const std::string installText = documentText(document);
  pugi::xml_document reread;
  if (!loadC2vDocument(reread, installText.c_str())) std::abort();
  if (readKeyId(reread, v2cIdPath) != keyId) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  readAsC2v(data, size);
  readAsV2c(data, size);
  return 0;
}
