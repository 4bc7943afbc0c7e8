// Test support: runs a program as a separate process and collects what it printed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
  int exitCode = -1;
  std::string out;        // standard output, bytes as written
  std::string err;        // standard error
  bool timedOut = false;  // killed for outrunning ProcessOptions::timeoutSeconds
};

// The standard output of a running program as it comes, for a test that acts on what the program
// has said so far (from another thread than the one that runs it).
class OutputWatch {
 public:
  // Waits until the output holds `text`, the program has closed its output, or `timeoutSeconds`
  // have passed. True when the output holds `text`.
  bool waitFor(const std::string& text, int timeoutSeconds);

  // For the reader of the program's output.
  void add(const char* bytes, std::size_t count);
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string seen_;
  bool closed_ = false;
};

struct ProcessOptions {
  std::string program;                 // the file to run (a path the test can name)
  std::string argv0;                   // argument word 0 as the program sees it; program if empty
  std::vector<std::string> arguments;  // the further argument words
  std::string workingDirectory;        // empty: the test's own
  // Variables set (value) or removed (empty value) for the child, on top of the test's own.
  std::vector<std::pair<std::string, std::string>> environment;
  // A program still running after this many seconds is killed and reported as timed out, so
  // that a program that hangs fails its test instead of holding up the whole suite. 0: no limit.
  int timeoutSeconds = 0;
  // The largest file, in bytes, that the program may write; a write past it raises SIGXFSZ at its
  // default action (the end of the process) unless the program ignores it. 0: no limit. Only
  // where fileSizeLimitSupported() says so.
  std::uint64_t fileSizeLimit = 0;
  // The program runs as an ordinary user, to whom permission bits apply: where the test runs as
  // root, as the user nobody; elsewhere as the test's own user. Only where
  // ordinaryUserSupported() says so.
  bool asOrdinaryUser = false;
  // Also receives the standard output as it comes, when not null; it must outlive the run.
  OutputWatch* watch = nullptr;
  // The program is killed this many milliseconds after its start, if it still runs then
  // (SIGKILL; TerminateProcess on Windows), as a power loss or a task manager would end it:
  // nothing of it runs after that. 0: it is not killed.
  int killAfterMilliseconds = 0;
  // Standard output a pipe whose reader has gone before the program starts (a pipe into a
  // program that ended): every write to it fails, and on POSIX raises SIGPIPE, at its default
  // action as a shell leaves it. ProcessResult::out stays empty.
  bool outputReaderGone = false;
  // `program`, `argv0` and `workingDirectory` are UTF-8 rather than the platform's own bytes: on
  // Windows they then reach the system as wide text and may hold what the ANSI code page lacks.
  bool utf8Names = false;
};

// Runs the program to its end. Throws std::runtime_error when it cannot be started, or when
// `options` asks for what this platform cannot do.
ProcessResult runProcess(const ProcessOptions& options);

// Starts every program before it waits for any, then runs each to its end: the programs run at
// the same time. The results are in the order of `options`. Throws as runProcess does.
std::vector<ProcessResult> runProcesses(const std::vector<ProcessOptions>& options);

// True when runProcess can put a file-size limit on the program (POSIX: RLIMIT_FSIZE); Windows
// has no such limit for a process.
bool fileSizeLimitSupported();

// True when runProcess can run the program as an ordinary user (POSIX); under wine every program
// runs as the wine prefix's owner, to whom Windows permissions do not apply.
bool ordinaryUserSupported();

// True when a program started by runProcess receives the Ctrl+C that the simulated key's test
// switch sends it (POSIX: SIGINT to itself). Under the test runner a Windows program has no
// console of its own to take a Ctrl+C event.
bool interruptionReachesThePrograms();

// A path of this test program's platform for a path given to it by the build (on Windows under
// wine, a Unix path becomes one on drive Z:).
std::string platformPath(const std::string& path);

// The bytes that a program of this platform writes to a redirected console for a text given in
// UTF-8 with LF line ends: UTF-8 and LF on POSIX (under a UTF-8 locale); code page 866 and CR LF
// on Windows (under a Russian locale).
std::string consoleBytes(const std::string& utf8Text);

// True when the file at `path` opens for reading at once: on POSIX a lease that this test holds
// on it would hold a reading opening of this very process until the system broke the lease.
bool readableAtOnce(const std::string& path);

// What a program of this platform wrote to a redirected console, as UTF-8: the reverse of
// consoleBytes (code page 866 on Windows; line ends as they came).
std::string fromConsoleBytes(const std::string& consoleOutput);

// The bytes by which a program of this platform names a path given in UTF-8 (in its command
// line, its working directory): UTF-8 on POSIX (under a UTF-8 locale); the ANSI code page,
// Windows-1251 under a Russian locale, on Windows.
std::string ansiText(const std::string& utf8Text);

// The path by which a program of this platform names an existing file or folder given in UTF-8:
// on POSIX its bytes; on Windows the ANSI code page's, in the short form that the system keeps
// for it where the code page lacks one of its characters (empty where it keeps none).
std::string ansiPathOf(const std::string& utf8Path);

// The name of the program file of a program named `name` on this platform.
std::string executableName(const std::string& name);
