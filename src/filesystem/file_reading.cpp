#include "filesystem/file_reading.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

FileBytes::FileBytes(ByteMemory memory, char* data, std::size_t size)
    : memory_(memory), data_(data), size_(size) {}

FileBytes::~FileBytes() {
  if (data_ != nullptr) memory_.release(data_);
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : memory_(other.memory_),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) memory_.release(data_);
    memory_ = other.memory_;
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

char* FileBytes::takeOver() {
  size_ = 0;
  return std::exchange(data_, nullptr);
}

FileReading readOpenedFile(const std::function<bool(char* into, std::size_t room,
                                                    std::size_t& count)>& readSome,
                           std::uint64_t sizeTold, ByteMemory memory) {
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  FileReading reading;
  reading.outcome = FileReading::Outcome::outOfMemory;
  // A file larger than this process can hold, with the byte after it.
  if (sizeTold >= most) return reading;
  std::size_t capacity = static_cast<std::size_t>(sizeTold) + 1;
  char* data = static_cast<char*>(memory.allocate(capacity));
  if (data == nullptr) return reading;
  std::size_t size = 0;
  for (;;) {
    if (size == capacity) {
      // The file has grown since the system told its size: it is read on into twice the room.
      char* larger = capacity <= most / 2 ? static_cast<char*>(memory.allocate(2 * capacity))
                                          : nullptr;
      if (larger == nullptr) {
        memory.release(data);
        return reading;
      }
      std::memcpy(larger, data, size);
      memory.release(data);
      data = larger;
      capacity *= 2;
    }
    const std::size_t room = std::min(capacity - size, longestRead);
    std::size_t count = 0;
    if (!readSome(data + size, room, count)) {
      memory.release(data);
      reading.outcome = FileReading::Outcome::failed;
      return reading;
    }
    if (count == 0) break;
    size += count;
    // A plain file gives less than was asked only at its end: a read that comes short once the
    // size told is there needs no further read to say so.
    if (count < room && size >= sizeTold) break;
  }
  reading.outcome = FileReading::Outcome::read;
  reading.bytes = FileBytes(memory, data, size);
  return reading;
}
