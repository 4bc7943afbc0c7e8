#include "filesystem/file_replacement.h"

#include <windows.h>

#include <random>

namespace {

HANDLE fileOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool moveToEnd(HANDLE file, std::uint64_t size) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

}  // namespace

// CREATE_NEW refuses every existing entry, a reparse point among them, and
// FILE_FLAG_OPEN_REPARSE_POINT keeps the system from following one. Others may read the file
// while it is written, but neither write nor delete it.
NewFile createNewFile(const std::string& path, std::intptr_t& handle) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFile::nameTaken
                                                                         : NewFile::failed;
  }
  handle = reinterpret_cast<std::intptr_t>(file);
  return NewFile::created;
}

bool writeWholeFile(std::intptr_t handle, const std::string& bytes) {
  const HANDLE file = fileOf(handle);
  LARGE_INTEGER start;
  start.QuadPart = 0;
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD piece = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return SetEndOfFile(file) != 0;
}

// The end of file set beyond the text takes the room on the volume at once (NTFS, FAT).
bool extendFileTo(std::intptr_t handle, std::uint64_t size) {
  return moveToEnd(fileOf(handle), size);
}

bool flushToDisk(std::intptr_t handle) { return FlushFileBuffers(fileOf(handle)) != 0; }

bool closeFile(std::intptr_t handle) { return CloseHandle(fileOf(handle)) != 0; }

// The C runtime's rename refuses an existing target on Windows; MoveFileExA replaces it, and
// with MOVEFILE_WRITE_THROUGH returns only when the rename is on the disk.
bool renameOver(const std::string& source, const std::string& target) {
  return MoveFileExA(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Without MOVEFILE_REPLACE_EXISTING an existing target refuses the rename.
bool renameAsNew(const std::string& source, const std::string& target) {
  return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool removeFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

std::string processIdText() { return std::to_string(GetCurrentProcessId()); }

// The C++ library's source is the system's (rand_s) with mingw-w64.
bool randomBytes(unsigned char* bytes, std::size_t count) {
  try {
    std::random_device source;
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(source());
    return true;
  } catch (...) {
    return false;
  }
}
