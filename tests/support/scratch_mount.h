// Test support: small file systems mounted on a folder of a test's own, to meet the program with a
// disk that fills during a run, with a file system whose folders do not tell the type of their
// entries, or with one that a program serves in user space (FUSE). Linux only, as root: the test program first moves into a mount namespace of its own, so
// that nothing it mounts is seen outside it and whatever is still mounted goes with the test
// program, however it ends. Not a general mounting facility: each maker answers null, with the
// reason, where it cannot make its file system, and the test that needs it is skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// Unmounts its file system when it goes; the folder is then empty again.
class ScratchMount {
 public:
  virtual ~ScratchMount() = default;
};

// A memory file system (tmpfs) that holds at most `bytes`, on the existing empty folder `folder`;
// and, when `entries` is not 0, at most that many entries, its own root folder included (tmpfs's
// nr_inodes): a creation past them fails with ENOSPC.
std::unique_ptr<ScratchMount> mountSmallDisk(const std::filesystem::path& folder,
                                             std::uint64_t bytes, std::string& whyNot,
                                             std::uint64_t entries = 0);

// An ext2 file system made without the type of each entry in its folders (mkfs.ext2 -O
// ^filetype), so that readdir reports every entry's type as unknown, as some file systems do; in
// the image file `image`, which it makes, on the existing empty folder `folder`. Checked: null
// where the listing tells a type all the same.
std::unique_ptr<ScratchMount> mountFileSystemWithoutEntryTypes(const std::filesystem::path& folder,
                                                               const std::filesystem::path& image,
                                                               std::string& whyNot);

// A FUSE file system that mirrors the existing folder `source` on the existing empty folder
// `folder`: bindfs (Debian's bindfs), run in the foreground as a child of the test program, which
// stops it by its process id when the mount goes (and takes the mount down itself where bindfs
// left it). Null, with the reason, where FUSE cannot be had: not root, no /dev/fuse, no bindfs, or
// a mount that does not come up.
std::unique_ptr<ScratchMount> mountUserSpaceFileSystem(const std::filesystem::path& folder,
                                                       const std::filesystem::path& source,
                                                       std::string& whyNot);
