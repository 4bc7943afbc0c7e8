/*
 * Makes a folder with a fresh name, fills it for a test and removes it in the destructor. The
 * constructor keeps the path as root_, on which the file helpers build, and as text_. Failures
 * while setting up throw; the destructor takes error codes instead, since it must not throw.
 */
#include "support/test_folder.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

TestFolder::TestFolder() {
  // The counter keeps the names of one process apart even where random_device repeats itself.
  static std::atomic<unsigned> counter{0};
  std::random_device device;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        base / ("keyfreshen-test-" + std::to_string(device()) + "-" + std::to_string(counter++));
    std::error_code error;
    // False without an error when the name exists already: a folder found there is not taken over,
    // and the next attempt draws another name.
    if (fs::create_directory(candidate, error)) {
      root_ = candidate;
      text_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a test folder in " + base.string());
}

TestFolder::~TestFolder() {
  std::error_code error;
  // Permissions that a test took away would stop the removal.
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    // Setting permissions follows a symbolic link, whose target may lie outside the folder, so
    // links are passed over.
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(root_, error);
}

std::string TestFolder::writeFile(const std::string& name, const std::string& bytes) const {
  const fs::path file = root_ / name;
  writeBytes(file, bytes);
  return file.string();
}

std::string TestFolder::makeDirectory(const std::string& name) const {
  const fs::path folder = root_ / name;
  std::error_code error;
  // Also false for a folder that exists already, so a repeated name throws.
  if (!fs::create_directory(folder, error)) {
    throw std::runtime_error("cannot create " + folder.string());
  }
  return folder.string();
}

std::string readBytes(const fs::path& file) {
  // Binary, so that Windows does not turn CR LF into LF.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& file, const std::string& bytes) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}
