#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

std::string platformPath(const std::string& path) { return path; }

bool fileSizeLimitSupported() { return true; }

bool interruptionReachesThePrograms() { return true; }

bool ordinaryUserSupported() { return true; }

namespace {

using Clock = std::chrono::steady_clock;

// Reads both pipes to their end. When `deadline` passes first, kills the child and reads on
// until the pipes close; true then.
bool readBoth(int outFd, int errFd, std::string& out, std::string& err, pid_t child,
              const Clock::time_point* deadline, OutputWatch* watch) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = (outFd >= 0 ? 1 : 0) + (errFd >= 0 ? 1 : 0);
  bool killed = false;
  char buffer[65536];
  while (open > 0) {
    int waitMs = -1;
    if (deadline && !killed) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      waitMs = left > 0 ? static_cast<int>(left) : 0;
    }
    const int ready = poll(fds, 2, waitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      kill(child, SIGKILL);
      killed = true;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
        if (i == 0 && watch) watch->add(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        if (i == 0 && watch) watch->close();
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return killed;
}

}  // namespace

namespace {

// A program started and not yet waited for: its id, the reading ends of its two pipes, and the
// thread that kills it at its time, if it is to be killed.
struct StartedProcess {
  pid_t pid;
  int outFd;
  int errFd;
  std::shared_ptr<std::thread> killer;
};

StartedProcess startProcess(const ProcessOptions& options) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  if (options.outputReaderGone) {
    close(outPipe[0]);
    outPipe[0] = -1;
  }

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    if (outPipe[0] >= 0) close(outPipe[0]);
    close(outPipe[1]);
    if (options.outputReaderGone) signal(SIGPIPE, SIG_DFL);
    close(errPipe[0]);
    close(errPipe[1]);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
    for (const auto& [name, value] : options.environment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    if (options.fileSizeLimit != 0) {
      // SIGXFSZ keeps its default action, which ends a process at a write past the limit: the
      // program must ignore it itself, so that such a write fails as one on a full disk does.
      signal(SIGXFSZ, SIG_DFL);
      const rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (options.asOrdinaryUser && geteuid() == 0) {
      const uid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(124);
    }
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    const std::string argv0 = options.argv0.empty() ? options.program : options.argv0;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(options.program.c_str(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  // Children started later must not inherit these ends: a pipe stays open while any holder lives.
  if (outPipe[0] >= 0) fcntl(outPipe[0], F_SETFD, FD_CLOEXEC);
  fcntl(errPipe[0], F_SETFD, FD_CLOEXEC);
  std::shared_ptr<std::thread> killer;
  // The child is not waited for until the killer is done: until then its id is its own, even
  // once it has ended, and the kill reaches no other process.
  if (options.killAfterMilliseconds > 0) {
    const int milliseconds = options.killAfterMilliseconds;
    killer = std::make_shared<std::thread>([pid, milliseconds] {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      kill(pid, SIGKILL);
    });
  }
  return {pid, outPipe[0], errPipe[0], killer};
}

ProcessResult finishProcess(const StartedProcess& started, const ProcessOptions& options) {
  const pid_t pid = started.pid;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
  ProcessResult result;
  result.timedOut = readBoth(started.outFd, started.errFd, result.out, result.err, pid,
                             options.timeoutSeconds > 0 ? &deadline : nullptr, options.watch);
  if (started.killer) started.killer->join();
  int status = 0;
  // A program may close its output and still go on: the deadline holds until it ends.
  bool ended = false;
  while (!ended && options.timeoutSeconds > 0 && !result.timedOut) {
    const pid_t answer = waitpid(pid, &status, WNOHANG);
    ended = answer == pid || (answer < 0 && errno != EINTR);
    if (ended) break;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      result.timedOut = true;
    } else {
      usleep(10000);
    }
  }
  while (!ended && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace

ProcessResult runProcess(const ProcessOptions& options) {
  return finishProcess(startProcess(options), options);
}

// The pipes are read one program after the other: a program that fills its pipe waits until its
// turn comes, which the small outputs of the tests never do.
std::vector<ProcessResult> runProcesses(const std::vector<ProcessOptions>& options) {
  std::vector<StartedProcess> started;
  for (const ProcessOptions& one : options) started.push_back(startProcess(one));
  std::vector<ProcessResult> results;
  for (std::size_t i = 0; i < options.size(); ++i) {
    results.push_back(finishProcess(started[i], options[i]));
  }
  return results;
}

std::string consoleBytes(const std::string& utf8Text) { return utf8Text; }

std::string fromConsoleBytes(const std::string& consoleOutput) { return consoleOutput; }

bool readableAtOnce(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  close(descriptor);
  return true;
}

std::string ansiText(const std::string& utf8Text) { return utf8Text; }

std::string ansiPathOf(const std::string& utf8Path) { return utf8Path; }

std::string executableName(const std::string& name) { return name; }
