// How a listed file is read whole: the reading's own part, on a file of the test's own that gives
// its bytes as told (grown, shrunk, in short pieces, failing part way) into memory that the test
// counts; and real files on this platform, from an empty one to one of a few megabytes.
#include "filesystem/file_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/test_folder.h"

namespace {

// Memory whose allocations the test sees: their sizes, in order, and how many are given back.
// `failFrom` makes the allocation of that number (1 for the first) and every later one fail.
struct CountedMemory {
  static std::vector<std::size_t> sizes;
  static int released;
  static std::size_t failFrom;

  static void reset(std::size_t failingFrom = 0) {
    sizes.clear();
    released = 0;
    failFrom = failingFrom;
  }
  static void* allocate(std::size_t size) {
    sizes.push_back(size);
    if (failFrom != 0 && sizes.size() >= failFrom) return nullptr;
    return std::malloc(size);
  }
  static void release(void* memory) {
    ++released;
    std::free(memory);
  }
  // The allocations that were served.
  static int served() {
    return static_cast<int>(failFrom == 0 ? sizes.size() : std::min(sizes.size(), failFrom - 1));
  }
};
std::vector<std::size_t> CountedMemory::sizes;
int CountedMemory::released = 0;
std::size_t CountedMemory::failFrom = 0;

constexpr ByteMemory countedMemory{CountedMemory::allocate, CountedMemory::release};

// An opened file of the test's own: `bytes` are what it holds now, given at most `piece` bytes a
// read (0: as many as asked); the read of number `failingRead` (1 for the first) fails. The room
// that each read asked for is kept.
struct ScriptedFile {
  ScriptedFile(std::string held, std::size_t pieceSize, int failing = 0)
      : bytes(std::move(held)), piece(pieceSize), failingRead(failing) {}

  std::string bytes;
  std::size_t piece;
  int failingRead;
  std::size_t at = 0;
  std::vector<std::size_t> rooms;

  bool readSome(char* into, std::size_t room, std::size_t& count) {
    rooms.push_back(room);
    if (static_cast<int>(rooms.size()) == failingRead) return false;
    count = std::min(room, bytes.size() - at);
    if (piece != 0) count = std::min(count, piece);
    std::memcpy(into, bytes.data() + at, count);
    at += count;
    return true;
  }
};

FileReading readScripted(ScriptedFile& file, std::uint64_t sizeTold) {
  return readOpenedFile(
      [&](char* into, std::size_t room, std::size_t& count) {
        return file.readSome(into, room, count);
      },
      sizeTold, countedMemory);
}

// A file of the size that the system told comes in one read, which asks for one byte more than
// that so that its shortness tells the end; a file that has grown since is read on into twice the
// room, as often as it needs; one that has shrunk is read until a read meets its end; short reads
// are followed by more. The bytes always leave room for one byte after them.
TEST(ReadOpenedFile, ReadsToTheEndWithOneReadWhereTheSizeHolds) {
  const std::string ten = "0123456789";
  const struct {
    const char* what;
    std::string bytes;
    std::uint64_t sizeTold;
    std::size_t piece;
    std::vector<std::size_t> rooms;
    std::vector<std::size_t> allocations;
  } cases[] = {
      {"as told", ten, 10, 0, {11}, {11}},
      {"empty", "", 0, 0, {1}, {1}},
      {"one byte", "x", 1, 0, {2}, {2}},
      {"grown by one byte", ten + "a", 10, 0, {11, 11}, {11, 22}},
      {"grown past twice its size", ten + ten + "abcde", 10, 0, {11, 11, 22}, {11, 22, 44}},
      {"told empty, but holding bytes", "abcde", 0, 0, {1, 1, 2, 4}, {1, 2, 4, 8}},
      {"shrunk", "0123", 10, 0, {11, 7}, {11}},
      {"shrunk to nothing", "", 10, 0, {11}, {11}},
      {"in pieces of three", ten, 10, 3, {11, 8, 5, 2}, {11}},
      {"grown, in pieces of eight", ten + "abcdefgh", 10, 8, {11, 3, 11}, {11, 22}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CountedMemory::reset();
    ScriptedFile file(c.bytes, c.piece);
    {
      const FileReading reading = readScripted(file, c.sizeTold);

      ASSERT_EQ(reading.outcome, FileReading::Outcome::read);
      EXPECT_EQ(std::string(reading.bytes.data(), reading.bytes.size()), c.bytes);
      EXPECT_EQ(file.rooms, c.rooms);
      EXPECT_EQ(CountedMemory::sizes, c.allocations);
      EXPECT_GT(CountedMemory::sizes.back(), reading.bytes.size());
      EXPECT_EQ(CountedMemory::released, static_cast<int>(c.allocations.size()) - 1);
    }
    EXPECT_EQ(CountedMemory::released, static_cast<int>(c.allocations.size()));
  }
}

// A read that the system fails, memory that runs out at first or when a grown file needs more, and
// a size that no memory of this process can hold: nothing is kept, and every allocation is given
// back.
TEST(ReadOpenedFile, FailureOrLackOfMemoryKeepsNothing) {
  const std::string grown = "0123456789abcde";
  const struct {
    const char* what;
    std::uint64_t sizeTold;
    std::size_t piece;
    int failingRead;
    std::size_t failingAllocation;
    FileReading::Outcome outcome;
    std::vector<std::size_t> rooms;
    std::vector<std::size_t> allocations;
  } cases[] = {
      {"the first read fails", 15, 0, 1, 0, FileReading::Outcome::failed, {16}, {16}},
      {"a later read fails", 15, 4, 3, 0, FileReading::Outcome::failed, {16, 12, 8}, {16}},
      {"no memory at first", 15, 0, 0, 1, FileReading::Outcome::outOfMemory, {}, {16}},
      {"no memory for the grown file", 10, 0, 0, 2, FileReading::Outcome::outOfMemory, {11},
       {11, 22}},
      {"larger than memory can be", UINT64_MAX, 0, 0, 0, FileReading::Outcome::outOfMemory, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CountedMemory::reset(c.failingAllocation);
    ScriptedFile file(grown, c.piece, c.failingRead);

    const FileReading reading = readScripted(file, c.sizeTold);

    EXPECT_EQ(reading.outcome, c.outcome);
    EXPECT_EQ(reading.bytes.data(), nullptr);
    EXPECT_EQ(file.rooms, c.rooms);
    EXPECT_EQ(CountedMemory::sizes, c.allocations);
    EXPECT_EQ(CountedMemory::released, CountedMemory::served());
  }
}

// The bytes go back to their memory once: when the object goes, when another takes them by a move
// or an assignment, and never after the caller took them over.
TEST(FileBytes, GivesTheBytesBackOnceUnlessTakenOver) {
  CountedMemory::reset();
  {
    FileBytes first(countedMemory, static_cast<char*>(CountedMemory::allocate(4)), 3);
    FileBytes second(std::move(first));
    EXPECT_EQ(first.data(), nullptr);
    EXPECT_EQ(second.size(), 3u);
    FileBytes third(countedMemory, static_cast<char*>(CountedMemory::allocate(2)), 1);
    third = std::move(second);
    EXPECT_EQ(CountedMemory::released, 1);
    EXPECT_EQ(third.size(), 3u);
  }
  EXPECT_EQ(CountedMemory::released, 2);

  CountedMemory::reset();
  char* taken = nullptr;
  {
    FileBytes bytes(countedMemory, static_cast<char*>(CountedMemory::allocate(4)), 3);
    taken = bytes.takeOver();
    EXPECT_EQ(bytes.data(), nullptr);
    EXPECT_EQ(bytes.size(), 0u);
  }
  EXPECT_EQ(CountedMemory::released, 0);
  CountedMemory::release(taken);
}

// Real files, read through one opening each: their bytes whole, of any size; what is no longer
// there is gone, and a folder is no file (where the listing did not tell the type; a listed folder
// is never read).
TEST(ReadListedFile, ReadsAPlainFileWholeAndTellsWhatElseStandsAtTheName) {
  const TestFolder folder;
  std::string large(5u << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 23);
  const struct {
    const char* what;
    std::string path;
    bool knownPlainFile;
    FileReading::Outcome outcome;
    std::string bytes;
  } cases[] = {
      {"a plain file", folder.writeFile("u.v2c", "<hasp_info/>"), true,
       FileReading::Outcome::read, "<hasp_info/>"},
      {"a plain file, type not told", folder.pathOf("u.v2c"), false, FileReading::Outcome::read,
       "<hasp_info/>"},
      {"an empty file", folder.writeFile("empty.v2c", ""), true, FileReading::Outcome::read, ""},
      {"a file of 5 MiB", folder.writeFile("large.v2c", large), true, FileReading::Outcome::read,
       large},
      {"nothing, listed as a file", folder.pathOf("gone.v2c"), true, FileReading::Outcome::gone,
       ""},
      {"nothing, type not told", folder.pathOf("gone.v2c"), false, FileReading::Outcome::gone, ""},
      {"a folder, type not told", folder.makeDirectory("folder.v2c"), false,
       FileReading::Outcome::notAFile, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CountedMemory::reset();
    {
      const FileReading reading = readListedFile(c.path, c.knownPlainFile, countedMemory);

      EXPECT_EQ(reading.outcome, c.outcome);
      EXPECT_EQ(std::string(reading.bytes.data() ? reading.bytes.data() : "", reading.bytes.size()),
                c.bytes);
      // One allocation, of the size and one byte more, for a file that did not change.
      if (c.outcome == FileReading::Outcome::read) {
        EXPECT_EQ(CountedMemory::sizes, std::vector<std::size_t>{c.bytes.size() + 1});
      } else {
        EXPECT_TRUE(CountedMemory::sizes.empty());
      }
    }
    EXPECT_EQ(CountedMemory::released, CountedMemory::served());
  }
}

}  // namespace
