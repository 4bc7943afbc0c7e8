// A listed file read whole through one opening. The descriptor (on Windows the handle) that is
// found to be a plain file is the one whose bytes are read: nothing that comes to stand at the
// name meanwhile is read in its place, a FIFO least of all, whose opening would wait for a writer
// that never comes. A file costs one opening, one look at what it is, one read and one closing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "filesystem/system_error.h"

// Where the bytes of a file go: memory from `allocate` (null when none is left), given back with
// `release`. A reader of the bytes may take them over: a parser that frees its buffer itself.
struct ByteMemory {
  void* (*allocate)(std::size_t size);
  void (*release)(void* memory);
};

// The bytes of a file read whole, followed by room for one byte more (a parser's terminating
// zero); given back to their memory when the object goes, unless taken over.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(ByteMemory memory, char* data, std::size_t size);
  ~FileBytes();
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Null when the object holds no bytes; else at least size() + 1 bytes of memory.
  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // The bytes, which the caller now gives back with the memory's release; the object holds none
  // afterwards.
  char* takeOver();

 private:
  ByteMemory memory_{};
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// What a reading of a listed file came to.
struct FileReading {
  enum class Outcome {
    read,
    notAFile,     // a FIFO, a device, a folder: nothing that holds a document; nothing is read
    gone,         // nothing at the name any more: removed since it was listed
    held,         // another program kept it from opening until the wait ended
    failed,       // the system refused its opening, the look at it or its read (`error` says why)
    outOfMemory,  // no memory for its bytes
  };
  Outcome outcome = Outcome::failed;
  SystemError error;  // why, for held and failed
  FileBytes bytes;    // the file's bytes, for read
};

// Opens the file at `path` for reading, makes sure that what it opened is a plain file, reads it
// whole into `memory` and closes it. Where another program can hold a file against reading (a
// Windows program that does not share reading; on POSIX a file server's lease), the opening waits
// for it as the process's setting says (tryWhileHeld). The opening never waits for anything
// else: on POSIX it does not block. `knownPlainFile`: the listing told that the entry is a plain
// file; else the file system is asked first, and anything but a plain file is not opened at all.
// A file that grows or shrinks while it is read is read to the end that its reading meets.
FileReading readListedFile(const std::string& path, bool knownPlainFile, ByteMemory memory);

// The part of a reading that both platforms share, for their readListedFile and for tests: reads
// an opened file to its end through `readSome`, which reads at most `room` bytes into `into`,
// sets `count` (0 at the end of the file) and answers false when the system failed the read.
// `sizeTold` is the size that the system gave for the file: room for it and one byte more is
// taken at once, so that a file of that size comes in one read, whose shortness tells that the
// end is reached; a file that has grown since is read on into more room, one that has shrunk to
// the end that a read meets. Answers read, failed (the caller knows why) or outOfMemory; the
// memory of a failed reading is given back.
FileReading readOpenedFile(const std::function<bool(char* into, std::size_t room,
                                                    std::size_t& count)>& readSome,
                           std::uint64_t sizeTold, ByteMemory memory);

// The most that one request to the system reads: a 32-bit Windows call takes no more, and a
// larger request gains nothing.
inline constexpr std::size_t longestRead = std::size_t{1} << 30;
