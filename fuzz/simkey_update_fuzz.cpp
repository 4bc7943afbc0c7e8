// libFuzzer target for the simulated key's hasp_update: the input, up to its first zero byte, is
// the update text handed to the key API, against a key file attached through SIMKEY_FILE in a
// temporary folder. After every call the key file is either byte for byte as it was, with a
// failure status and no acknowledgement, or the key's next state (same id and vendor code,
// counter exactly one higher, the old features kept in order) with status 0 and, when there is
// one, the acknowledgement describing that state; no temporary file is left beside it. The key
// file is put back after each change, so every input meets the same key.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "filesystem/file_replacement.h"
#include "keyaccess/key_api.h"
#include "simkey/key_file.h"

namespace {

// The key every input meets. The seed corpus holds updates issued for it (fuzz/corpus/).
SimulatedKey initialKey() {
  SimulatedKey key;
  key.id = "FZ-0042";
  key.vendorCode = "fuzz-vendor";
  key.updateCounter = 4;
  key.features = {"3", "8"};
  return key;
}

bool readBytes(const std::string& path, std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  char block[4096];
  std::size_t count = 0;
  while ((count = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, count);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) std::abort();
}

// The attached key: its folder, made once and removed when the fuzzer ends normally.
class AttachedKey {
 public:
  AttachedKey() {
    std::string pattern = (std::filesystem::temp_directory_path() / "simkey-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    path_ = (folder_ / "key.xml").string();
    if (!writeKeyFile(path_, initialKey()) || !readBytes(path_, initialBytes_)) std::abort();
    if (::setenv("SIMKEY_FILE", path_.c_str(), 1) != 0) std::abort();
  }
  ~AttachedKey() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  AttachedKey(const AttachedKey&) = delete;
  AttachedKey& operator=(const AttachedKey&) = delete;

  // Checks the key file after a call that answered `status` and `acknowledgement`, then puts
  // the initial key back if the call changed it.
  void check(std::int32_t status, const char* acknowledgement) {
    if (std::filesystem::exists(temporaryNameFor(path_, processIdText()))) std::abort();
    std::string bytes;
    if (!readBytes(path_, bytes)) std::abort();
    if (bytes == initialBytes_) {
      if (status == 0 || acknowledgement != nullptr) std::abort();
      return;
    }
    if (status != 0) std::abort();
    SimulatedKey before = initialKey();
    SimulatedKey after;
    if (readKeyFile(path_, after) != KeyFileRead::read) std::abort();
    if (after.id != before.id || after.vendorCode != before.vendorCode) std::abort();
    if (after.updateCounter != before.updateCounter + 1) std::abort();
    if (after.features.size() < before.features.size()) std::abort();
    for (std::size_t i = 0; i < before.features.size(); ++i) {
      if (after.features[i] != before.features[i]) std::abort();
    }
    if (acknowledgement != nullptr && c2vText(after) != acknowledgement) std::abort();
    writeBytes(path_, initialBytes_);
  }

 private:
  std::filesystem::path folder_;
  std::string path_;
  std::string initialBytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static AttachedKey key;
  const std::string update(reinterpret_cast<const char*>(data), size);
  char* acknowledgement = nullptr;
  const std::int32_t status = hasp_update(update.c_str(), &acknowledgement);
  key.check(status, acknowledgement);
  hasp_free(acknowledgement);
  return 0;
}
