#include "simkey/disk_filler.h"

#include <cstdio>
#include <cstdlib>

void fillDiskAsTheSwitchSays() {
  const char* path = std::getenv(fillDiskBeforeUpdateVariable);
  if (path == nullptr || *path == '\0') return;
  std::FILE* file = std::fopen(path, "ab");
  if (file == nullptr) return;
  // Unbuffered, so that each block reaches the system at once and the first refusal shows in the
  // block that met it; a block that fits only in part fills the disk to its last byte.
  std::setvbuf(file, nullptr, _IONBF, 0);
  static const char block[64 * 1024] = {};
  constexpr int mostBlocks = 16 * 1024;  // 1 GiB
  for (int i = 0; i < mostBlocks; ++i) {
    if (std::fwrite(block, 1, sizeof block, file) != sizeof block) break;
  }
  std::fclose(file);
}
