#include "support/scratch_mount.h"

namespace {

// One text for both makers, copied into the caller's string at each refusal.
const char noMounts[] = "a Windows test program mounts no file system";

}  // namespace

std::unique_ptr<ScratchMount> mountSmallDisk(const std::filesystem::path&, std::uint64_t,
                                             std::string& whyNot, std::uint64_t) {
  whyNot = noMounts;
  return nullptr;
}

std::unique_ptr<ScratchMount> mountFileSystemWithoutEntryTypes(const std::filesystem::path&,
                                                               const std::filesystem::path&,
                                                               std::string& whyNot) {
  whyNot = noMounts;
  return nullptr;
}

std::unique_ptr<ScratchMount> mountUserSpaceFileSystem(const std::filesystem::path&,
                                                       const std::filesystem::path&,
                                                       std::string& whyNot) {
  whyNot = noMounts;
  return nullptr;
}
