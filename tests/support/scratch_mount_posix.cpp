#include "support/scratch_mount.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// Moves the test program into a mount namespace of its own, once: its mounts are then private to
// it and the programs it starts, and the kernel takes them down when the last of them ends. False,
// with the reason, where that cannot be done.
bool ownMountNamespace(std::string& whyNot) {
  static bool entered = false;
  if (entered) return true;
  if (geteuid() != 0) {
    whyNot = "mounting a file system needs root";
    return false;
  }
  if (unshare(CLONE_NEWNS) != 0) {
    whyNot = std::string("no mount namespace of the test's own: ") + std::strerror(errno);
    return false;
  }
  // A namespace copied from one whose mounts are shared would pass new mounts back to it.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    whyNot = std::string("the test's mounts cannot be made private: ") + std::strerror(errno);
    return false;
  }
  entered = true;
  return true;
}

class PosixMount : public ScratchMount {
 public:
  explicit PosixMount(fs::path folder) : folder_(std::move(folder)) {}
  ~PosixMount() override {
    // A program that the test started may still hold a file open there: the file system then
    // goes when it closes it.
    if (umount2(folder_.c_str(), 0) != 0) umount2(folder_.c_str(), MNT_DETACH);
  }
  PosixMount(const PosixMount&) = delete;
  PosixMount& operator=(const PosixMount&) = delete;

 private:
  fs::path folder_;
};

// FUSE's mark in statfs.
constexpr unsigned long fuseSuperMagic = 0x65735546;

bool isFuseMount(const fs::path& folder) {
  struct statfs fileSystem;
  return statfs(folder.c_str(), &fileSystem) == 0 &&
         static_cast<unsigned long>(fileSystem.f_type) == fuseSuperMagic;
}

// Whether the child `process` has ended within about `seconds`; it is then waited for.
bool endedWithin(pid_t process, int seconds, int& status) {
  for (int tenths = 0; tenths < seconds * 10; ++tenths) {
    const pid_t ended = waitpid(process, &status, WNOHANG);
    if (ended == process || (ended < 0 && errno != EINTR)) return true;
    usleep(100000);
  }
  return false;
}

// The FUSE daemon, a child of the test program: the mount lives as long as it serves it.
class FuseMount : public ScratchMount {
 public:
  // `said`: the reading end of the daemon's standard error, kept open while it runs.
  FuseMount(fs::path folder, pid_t daemon, int said)
      : folder_(std::move(folder)), daemon_(daemon), said_(said) {}
  ~FuseMount() override {
    // SIGTERM makes the daemon leave its loop and take its mount down; one that does not within
    // the bound is killed, and the mount is taken down here.
    int status = 0;
    kill(daemon_, SIGTERM);
    if (!endedWithin(daemon_, 10, status)) {
      kill(daemon_, SIGKILL);
      waitpid(daemon_, &status, 0);
    }
    if (isFuseMount(folder_)) umount2(folder_.c_str(), MNT_DETACH);
    close(said_);
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

 private:
  fs::path folder_;
  pid_t daemon_;
  int said_;
};

// The first of `candidates` that exists; empty when none does.
std::string firstExisting(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Runs a system program; false, with its name and what it said, when it fails.
bool runSystemProgram(const std::string& program, const std::vector<std::string>& arguments,
                      std::string& whyNot) {
  ProcessOptions options;
  options.program = program;
  options.arguments = arguments;
  options.timeoutSeconds = 60;
  const ProcessResult result = runProcess(options);
  if (result.exitCode == 0) return true;
  whyNot = program + " failed: " + result.err + result.out;
  return false;
}

// True when readdir tells the type of no entry in `folder` (the file system's root holds
// lost+found).
bool listingTellsNoTypes(const fs::path& folder) {
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return false;
  bool typeTold = false;
  while (const dirent* entry = readdir(directory)) {
    typeTold = typeTold || entry->d_type != DT_UNKNOWN;
  }
  closedir(directory);
  return !typeTold;
}

}  // namespace

std::unique_ptr<ScratchMount> mountSmallDisk(const fs::path& folder, std::uint64_t bytes,
                                             std::string& whyNot, std::uint64_t entries) {
  if (!ownMountNamespace(whyNot)) return nullptr;
  std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (entries != 0) options += ",nr_inodes=" + std::to_string(entries);
  if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    whyNot = std::string("tmpfs cannot be mounted: ") + std::strerror(errno);
    return nullptr;
  }
  auto mounted = std::make_unique<PosixMount>(folder);
  // The test relies on the disk's size; a mount that did not take it shows here.
  struct statvfs disk;
  if (statvfs(folder.c_str(), &disk) != 0 ||
      static_cast<std::uint64_t>(disk.f_blocks) * disk.f_frsize > bytes) {
    whyNot = "the tmpfs did not take its size";
    return nullptr;
  }
  return mounted;
}

std::unique_ptr<ScratchMount> mountFileSystemWithoutEntryTypes(const fs::path& folder,
                                                               const fs::path& image,
                                                               std::string& whyNot) {
  if (!ownMountNamespace(whyNot)) return nullptr;
  const std::string mkfs = firstExisting({"/usr/sbin/mkfs.ext2", "/sbin/mkfs.ext2"});
  const std::string mountProgram = firstExisting({"/usr/bin/mount", "/bin/mount"});
  if (mkfs.empty() || mountProgram.empty()) {
    whyNot = "mkfs.ext2 (e2fsprogs) or mount (util-linux) is not installed";
    return nullptr;
  }
  // 4 MiB: room for a few small files and the file system's own tables.
  if (!runSystemProgram(mkfs, {"-q", "-F", "-O", "^filetype", image.string(), "4M"}, whyNot)) {
    return nullptr;
  }
  // A loop device that the mount sets up and that goes when the file system is unmounted.
  if (!runSystemProgram(mountProgram,
                        {"-t", "ext2", "-o", "loop", image.string(), folder.string()}, whyNot)) {
    return nullptr;
  }
  auto mounted = std::make_unique<PosixMount>(folder);
  if (!listingTellsNoTypes(folder)) {
    whyNot = "the ext2 file system tells the types of its entries all the same";
    return nullptr;
  }
  return mounted;
}

std::unique_ptr<ScratchMount> mountUserSpaceFileSystem(const fs::path& folder,
                                                       const fs::path& source,
                                                       std::string& whyNot) {
  if (!ownMountNamespace(whyNot)) return nullptr;
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    whyNot = std::string("FUSE cannot be had here: /dev/fuse: ") + std::strerror(errno);
    return nullptr;
  }
  const std::string bindfs = firstExisting({"/usr/bin/bindfs", "/bin/bindfs"});
  if (bindfs.empty()) {
    whyNot = "bindfs is not installed (scripts/install-deps installs it)";
    return nullptr;
  }
  // What bindfs says when it fails to mount is the reason of the skip; once mounted it says
  // nothing, so the pipe never fills.
  int said[2];
  if (pipe2(said, O_CLOEXEC) != 0) {
    whyNot = std::string("no pipe for bindfs: ") + std::strerror(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, said[1], 2);
  // In the foreground (-f), so that the daemon is this child and its id is known.
  const std::string sourceText = source.string();
  const std::string folderText = folder.string();
  std::vector<char*> arguments = {const_cast<char*>(bindfs.c_str()), const_cast<char*>("-f"),
                                  const_cast<char*>(sourceText.c_str()),
                                  const_cast<char*>(folderText.c_str()), nullptr};
  pid_t daemon = -1;
  const int spawned =
      posix_spawn(&daemon, bindfs.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(said[1]);
  if (spawned != 0) {
    close(said[0]);
    whyNot = "bindfs cannot be started: " + std::string(std::strerror(spawned));
    return nullptr;
  }
  // The mount comes up once the daemon has opened /dev/fuse and mounted it.
  for (int tenths = 0; tenths < 100; ++tenths) {
    if (isFuseMount(folder)) return std::make_unique<FuseMount>(folder, daemon, said[0]);
    int status = 0;
    if (waitpid(daemon, &status, WNOHANG) == daemon) {
      std::string text;
      char buffer[512];
      ssize_t count = 0;
      while ((count = read(said[0], buffer, sizeof buffer)) > 0) text.append(buffer, count);
      close(said[0]);
      whyNot = "bindfs ended without mounting: " + text;
      return nullptr;
    }
    usleep(100000);
  }
  whyNot = "bindfs did not mount within 10 s";
  FuseMount{folder, daemon, said[0]};  // stops the daemon, and takes down a late mount
  return nullptr;
}
