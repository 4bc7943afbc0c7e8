// What stands at a file's name on POSIX besides plain files: a FIFO, whose opening would wait for
// the other end, and devices.
#include "filesystem/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_folder.h"

namespace {

// Only a plain file, or a link to one, is opened; anything else is refused at once, and no write
// reaches it.
TEST(OutputFile, OpensOnlyAPlainFileAndRefusesTheRestWithoutWaiting) {
  const TestFolder folder;
  ASSERT_EQ(mkfifo(folder.pathOf("fifo").c_str(), 0644), 0);
  const std::string plain = folder.writeFile("plain", "");
  std::filesystem::create_symlink(plain, folder.pathOf("link-to-plain"));
  std::filesystem::create_symlink(folder.pathOf("fifo"), folder.pathOf("link-to-fifo"));
  const struct {
    std::string path;
    bool opens;
  } cases[] = {
      {plain, true},
      {folder.pathOf("link-to-plain"), true},
      {folder.pathOf("fifo"), false},
      {folder.pathOf("link-to-fifo"), false},
      {"/dev/null", false},
      {"/dev/full", false},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"a", "wb", "rb"}) {
      SCOPED_TRACE(c.path + " " + mode);
      if (!std::filesystem::exists(c.path)) continue;
      OutputFile file(nullptr, c.path);
      EXPECT_EQ(file.open(mode), c.opens);
      if (!c.opens) {
        EXPECT_EQ(file.write("x\n", 2), 0u);
      }
    }
  }
}

}  // namespace
