// Files that another program holds for a moment. On Windows an on-access virus scanner, the search
// indexer or a backup or sync client opens a file that was just written, often for some hundred
// milliseconds, and while it holds the file without sharing its deletion (or its writing), a
// rename over it, its deletion or an opening that its sharing forbids fails. The run writes and
// replaces its files many times within a second, so each such operation on them is tried again,
// with a growing pause, until the holder lets go or a bound is reached. A POSIX system lets any
// process rename, delete or open a file that another holds: its operations never wait.
//
// How long the operations wait, and whom they tell, is set for the whole process by the one who
// knows the context (the run: the bound, and a line on the console and in the log); without a
// setting nothing waits.
#pragma once

#include <chrono>
#include <functional>
#include <string>

// The time as the waiting sees it, so that a test can stand in for it.
class WaitClock {
 public:
  virtual ~WaitClock() = default;
  // Time from any fixed start.
  virtual std::chrono::milliseconds now() = 0;
  virtual void sleepFor(std::chrono::milliseconds pause) = 0;
};

struct HeldFileWaiting {
  // The longest wait for one operation; zero tries once and does not wait.
  std::chrono::milliseconds bound{0};
  // Called once in a wait that lasts longer than a moment (heldFileMoment), before it goes on,
  // with the path of the file that is held and how long the wait may last at most: a word to the
  // user. Nothing that it does waits for a held file. May be empty.
  std::function<void(const std::string& path, std::chrono::milliseconds bound)> onLongWait;
  // Asked before each pause; true ends the wait at once, as if the bound were reached (the system
  // is about to end the process). May be empty.
  std::function<bool()> stopWaiting;
  // Null: the system's steady clock and a real sleep.
  WaitClock* clock = nullptr;
};

// The first pause after a try that found the file held; each further pause is twice the one
// before, up to longestHeldFilePause, and the last one ends at the bound.
inline constexpr std::chrono::milliseconds firstHeldFilePause{20};
inline constexpr std::chrono::milliseconds longestHeldFilePause{500};
// A wait that has lasted this long is no longer a moment: the user is told before it goes on.
inline constexpr std::chrono::milliseconds heldFileMoment{250};

// Sets how every operation of the process waits for a held file while the object lives, and puts
// the setting before it back when it ends.
class ScopedHeldFileWaiting {
 public:
  explicit ScopedHeldFileWaiting(HeldFileWaiting waiting);
  ~ScopedHeldFileWaiting();
  ScopedHeldFileWaiting(const ScopedHeldFileWaiting&) = delete;
  ScopedHeldFileWaiting& operator=(const ScopedHeldFileWaiting&) = delete;

 private:
  HeldFileWaiting previous_;
};

// What one try of an operation came to.
enum class HeldFileTry {
  done,
  held,    // another program holds the file for now; another try may succeed
  failed,  // nothing that waiting mends
};

// Bounds how long all the waits for held files that come while the object lives may last
// together: `bounds` times the process's bound of the moment it is made, counted in the time
// actually spent waiting (the work between the waits, and any other wait, spend none of it). One
// bound for a step made of several operations (storing one record: its temporary file, the rename,
// other names), a few for a whole run. Allowances nest: a wait spends from each of them, and lasts
// no longer than the least that is left of any. Once one is spent, an operation tries once and
// does not wait.
class HeldFileWaitAllowance {
 public:
  explicit HeldFileWaitAllowance(int bounds);
  ~HeldFileWaitAllowance();
  HeldFileWaitAllowance(const HeldFileWaitAllowance&) = delete;
  HeldFileWaitAllowance& operator=(const HeldFileWaitAllowance&) = delete;

  // What is left of it; zero once it is spent.
  std::chrono::milliseconds left() const;

  // The innermost allowance that lives now, and the one it lives in; null where there is none.
  static HeldFileWaitAllowance* innermost();
  HeldFileWaitAllowance* outer() const { return outer_; }

  // Takes `waited` off what is left.
  void spend(std::chrono::milliseconds waited) { left_ -= waited; }

 private:
  std::chrono::milliseconds left_;
  HeldFileWaitAllowance* outer_;
};

// The process's setting as it stands, for a caller that sets one alike but for a detail.
const HeldFileWaiting& heldFileWaiting();

// Makes the first try of `attempt` and, while it answers `held`, tries again after each pause as
// the process's setting says, until it answers otherwise or the bound, or what is left of an
// allowance (HeldFileWaitAllowance), is reached (a last try comes then); the time it waited is
// spent from every allowance. Returns the last answer: `held` when the file was still held.
// `heldPath` names the held file for the word to the user; it is asked only when the word is
// given.
HeldFileTry tryWhileHeld(const std::function<HeldFileTry()>& attempt,
                         const std::function<std::string()>& heldPath);
