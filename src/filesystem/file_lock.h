// An exclusive lock on a lock file, against every other holder in this process or another: the
// run's lock beside the log, and the simulated key's beside its key file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "filesystem/system_error.h"

class ExclusiveFileLock {
 public:
  // How a lock that is not held came to be so.
  enum class State {
    held,
    busy,         // another holder kept it: past the bound, or at once without waiting
    unavailable,  // the lock file could not be opened or created, is no plain file, or the
                  // system refused the lock for another reason
    unsupported,  // the file system of the lock file takes no locks (some network shares)
    abandoned,    // the waiting was given up on request before the lock came free
    fileHeld,     // another program held the lock file itself until the wait for it ended
                  // (held_files.h), so that it could not be opened
  };

  // Whether the constructor that takes no bound waits for a lock that another holds.
  enum class Wait {
    untilFree,
    never,  // the lock is held only when nobody held it at once
  };

  // Takes the lock, waiting as `wait` says. The file is created when missing and stays
  // afterwards: removing it would let a waiting holder and a newcomer lock two different files.
  // It is opened for reading only, never through a symbolic link, and must be a plain file (a
  // FIFO or a device at its name is refused without waiting for a writer); while
  // it is open nobody can delete it on Windows (on POSIX a deleted lock file cannot be told from
  // a missing one, and only the folder's permissions keep others from deleting it).
  ExclusiveFileLock(const std::string& lockPath, Wait wait);

  // Waits at most `bound` for the lock, trying again every tenth of a second. When the first try
  // finds another holder, `onWait` is called once (a word to the user) before the waiting starts.
  // `stopWaiting`, when given, is asked between the tries; true ends the waiting at once.
  ExclusiveFileLock(const std::string& lockPath, std::chrono::milliseconds bound,
                    const std::function<void()>& onWait,
                    const std::function<bool()>& stopWaiting = {});

  // Released when the object ends, and by the system when the process ends, however it ends.
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  bool held() const { return state_ == State::held; }
  State state() const { return state_; }

  // What the system said of the step that kept the lock from being had, for a lock that is
  // unavailable, unsupported or whose file was held: the opening or the creation of the lock
  // file, its fstat, or the lock call; of kind notAPlainFile for an entry that is no plain file
  // (a link at the name included). Kind none once the lock is held.
  const SystemError& error() const { return error_; }

  // What the platform's error `error` (errno; GetLastError) of a failed try at the lock says: busy
  // while another holder keeps it, unsupported where the file system takes no locks at all,
  // unavailable for anything else.
  static State stateAfterLockError(long error);

 private:
  enum class Attempt { taken, busy, refused, unsupported };
  static State stateAfter(Attempt attempt);
  static Attempt attemptAfterLockError(long error);

  // The platform's half: opening the lock file (the state that the lock is in when it cannot be
  // opened or created: unavailable, or fileHeld; held when it is open), one try at the lock
  // (waiting for it when `wait` is true), and closing, which lets the lock go. The first two keep
  // in error_ what the system said when they fail.
  State openLockFile(const std::string& lockPath);
  Attempt lockOnce(bool wait);
  void closeLockFile();

  std::intptr_t handle_ = -1;  // the platform's handle of the open lock file
  State state_ = State::unavailable;
  SystemError error_;
};
