/*
 * Runs test programs as Windows processes, collects their output and exit codes, and converts text
 * between UTF-8, the ANSI code page and code page 866. startProcess builds the command line,
 * environment and pipes and launches the program; threads then drain the pipes into the shared
 * StartedProcess, and finishProcess waits, joins them and closes the handles. Every successful
 * start needs its finish, because destroying a StartedProcess whose threads are still joinable
 * terminates the test program.
 */
#include "support/process.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

// Agrees with startProcess, which throws when a file-size limit is set.
bool fileSizeLimitSupported() { return false; }

bool ordinaryUserSupported() { return false; }

bool interruptionReachesThePrograms() { return false; }

// Only a path that starts with '/' changes: "/tmp/a" becomes "Z:\tmp\a", while a relative path
// keeps its forward slashes.
std::string platformPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  // wine maps the Unix root to drive Z:.
  std::string windowsPath = "Z:" + path;
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  return windowsPath;
}

namespace {

// Quotes a word so that the C runtime's argument parsing gives it back unchanged. An empty word
// becomes a pair of quotes, or it would vanish from the command line.
std::string quoted(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
  std::string result = "\"";
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // Backslashes before a quote are doubled and one more escapes the quote itself: one
      // backslash and a quote become three backslashes and a quote.
      result.append(backslashes * 2 + 1, '\\');
      backslashes = 0;
    } else {
      // Before any other character backslashes are literal, so the run goes out as it was counted.
      result.append(backslashes, '\\');
      backslashes = 0;
    }
    if (c != '\\') result += c;
  }
  // The closing quote follows, so a run at the word's end is doubled; otherwise its last backslash
  // would escape that quote.
  result.append(backslashes * 2, '\\');
  return result + "\"";
}

// The environment block for the child: the test's own variables with the options applied.
std::string environmentBlock(const std::vector<std::pair<std::string, std::string>>& changes) {
  // Windows ignores case in variable names: a change to "PATH" must replace an inherited "Path",
  // not add a second entry.
  struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const {
      return _stricmp(a.c_str(), b.c_str()) < 0;
    }
  };
  std::map<std::string, std::string, NoCase> variables;
  char* strings = GetEnvironmentStringsA();
  for (const char* p = strings; p && *p; p += std::strlen(p) + 1) {
    const std::string entry = p;
    // The search skips the first character because Windows keeps entries such as "=C:=C:\dir",
    // whose name itself begins with '='.
    const std::size_t equals = entry.find('=', 1);
    if (equals == std::string::npos) continue;
    variables[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  if (strings) FreeEnvironmentStringsA(strings);
  for (const auto& [name, value] : changes) {
    if (value.empty()) {
      variables.erase(name);
    } else {
      variables[name] = value;
    }
  }
  std::string block;
  for (const auto& [name, value] : variables) block += name + "=" + value + '\0';
  // Each entry carries its own null, and one more null ends the block.
  return block + '\0';
}

// Converts in two calls, one to measure and one to fill. The length is passed explicitly, so no
// terminator is counted; empty text returns early because the call fails on a zero length.
std::wstring wideText(const std::string& text, UINT codePage) {
  if (text.empty()) return std::wstring();
  const int length =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// The last two arguments must stay null, since the call rejects them for CP_UTF8. Characters that
// the code page lacks are replaced without notice.
std::string narrowText(const std::wstring& wide, UINT codePage) {
  if (wide.empty()) return std::string();
  const int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                      nullptr, nullptr);
  return text;
}

// Reads until ReadFile fails, as it does once the last writing end is closed, or until it gets no
// bytes. `watch` is called on the reading thread.
std::string readAll(HANDLE pipe, OutputWatch* watch) {
  std::string data;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    data.append(buffer, n);
    if (watch) watch->add(buffer, n);
  }
  if (watch) watch->close();
  return data;
}

// A program started and not yet waited for. Its pipes are read on threads of their own from the
// start, so that this thread can start further programs and then watch the clock.
struct StartedProcess {
  PROCESS_INFORMATION process{};
  HANDLE outRead = nullptr;
  HANDLE errRead = nullptr;
  // The reader threads fill `out` and `err`, so these may be read only after both are joined.
  ProcessResult result;
  std::thread outReader;
  std::thread errReader;
  // Kills the program at its time, if it is to be killed; its handle lives until this is done.
  std::thread killer;
};

std::unique_ptr<StartedProcess> startProcess(const ProcessOptions& options) {
  if (options.fileSizeLimit != 0) throw std::runtime_error("no file-size limit for a Windows process");
  if (options.asOrdinaryUser) throw std::runtime_error("no other user for a program under wine");
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  // A child that inherited a reading end would keep the pipe alive after this side closed it, and
  // the case of the reader being gone would not arise.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  if (options.outputReaderGone) {
    CloseHandle(outRead);
    outRead = nullptr;
  }
  HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);

  std::string program = platformPath(options.program);
  // CreateProcessW resolves a relative program from the caller's current directory, not the
  // child's, so the working directory is put in front here: "a.exe" in "/tmp/w" becomes
  // "Z:\tmp\w\a.exe".
  const bool relative = program.size() < 2 || (program[1] != ':' && program[0] != '\\');
  if (relative && !options.workingDirectory.empty()) {
    program = platformPath(options.workingDirectory) + "\\" + program;
  }
  // The program to run is passed separately, so argv0 may differ from it freely.
  std::string commandLine = quoted(options.argv0.empty() ? options.program : options.argv0);
  for (const std::string& argument : options.arguments) commandLine += " " + quoted(argument);
  std::string environment = environmentBlock(options.environment);
  const std::string directory = platformPath(options.workingDirectory);

  // The wide call, as CreateProcessA itself makes it, so that UTF-8 names keep every character.
  const UINT codePage = options.utf8Names ? CP_UTF8 : CP_ACP;
  const std::wstring wideProgram = wideText(program, codePage);
  // Not const, because CreateProcessW may write into the command line.
  std::wstring wideCommandLine = wideText(commandLine, codePage);
  const std::wstring wideDirectory = wideText(directory, codePage);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  // Kept on the heap: the threads hold references to the object while its pointer passes to the
  // caller.
  auto started = std::make_unique<StartedProcess>();
  // The environment block stays ANSI (no CREATE_UNICODE_ENVIRONMENT).
  // Under wine, with many test programs starting processes at once, a start has been seen to fail
  // once in a while; it is tried again, up to three times, and each failure is told on stderr so
  // that one that repeats shows in the log.
  BOOL created = FALSE;
  for (int attempt = 1; attempt <= 3 && !created; ++attempt) {
    if (attempt > 1) Sleep(500);
    created = CreateProcessW(wideProgram.c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE, 0,
                             environment.data(),
                             wideDirectory.empty() ? nullptr : wideDirectory.c_str(), &startup,
                             &started->process);
    if (!created) {
      std::fprintf(stderr, "cannot start %s (error %lu), attempt %d of 3\n", program.c_str(),
                   GetLastError(), attempt);
    }
  }
  // The readers see the end of a pipe only when every writing end is closed, this side's included.
  // Closing them here also keeps a child started later from inheriting them.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!created) {
    if (outRead) CloseHandle(outRead);
    CloseHandle(errRead);
    throw std::runtime_error("cannot start " + program);
  }
  started->outRead = outRead;
  started->errRead = errRead;
  StartedProcess& one = *started;
  OutputWatch* watch = options.watch;
  // Without a reading end no thread is started: `out` stays empty and the watch is neither fed nor
  // closed.
  if (one.outRead) {
    one.outReader = std::thread([&one, watch] { one.result.out = readAll(one.outRead, watch); });
  }
  one.errReader = std::thread([&one] { one.result.err = readAll(one.errRead, nullptr); });
  if (options.killAfterMilliseconds > 0) {
    const DWORD milliseconds = static_cast<DWORD>(options.killAfterMilliseconds);
    one.killer = std::thread([&one, milliseconds] {
      // A program that ended before its time is not killed: its handle says so at once.
      if (WaitForSingleObject(one.process.hProcess, milliseconds) == WAIT_TIMEOUT) {
        // 137 is 128 + 9, the code that the POSIX side reports for a program ended by SIGKILL.
        TerminateProcess(one.process.hProcess, 137);
      }
    });
  }
  return started;
}

ProcessResult finishProcess(StartedProcess& started, const ProcessOptions& options) {
  // Zero or less waits without end. The time counts from this call, not from the start, so in
  // runProcesses a later program's clock begins at its turn.
  const DWORD timeout = options.timeoutSeconds > 0
                            ? static_cast<DWORD>(options.timeoutSeconds) * 1000
                            : INFINITE;
  const HANDLE process = started.process.hProcess;
  if (WaitForSingleObject(process, timeout) == WAIT_TIMEOUT) {
    TerminateProcess(process, 1);
    // TerminateProcess returns before the process is gone; without this wait the exit code could
    // still read as STILL_ACTIVE.
    WaitForSingleObject(process, INFINITE);
    started.result.timedOut = true;
  }
  // The killer waits on the same process handle, now signalled, so it ends promptly; it must be
  // done before that handle is closed.
  if (started.killer.joinable()) started.killer.join();
  // The pipes close with the program, which started nothing that could hold them open.
  if (started.outReader.joinable()) started.outReader.join();
  started.errReader.join();
  DWORD exitCode = 0;
  GetExitCodeProcess(process, &exitCode);
  // Codes above the int range turn negative: 0xC0000005 becomes -1073741819.
  started.result.exitCode = static_cast<int>(exitCode);
  CloseHandle(process);
  CloseHandle(started.process.hThread);
  if (started.outRead) CloseHandle(started.outRead);
  CloseHandle(started.errRead);
  return started.result;
}

}  // namespace

ProcessResult runProcess(const ProcessOptions& options) {
  // The temporary pointer lives to the end of the full expression, so the object outlasts
  // finishProcess.
  return finishProcess(*startProcess(options), options);
}

std::vector<ProcessResult> runProcesses(const std::vector<ProcessOptions>& options) {
  std::vector<std::unique_ptr<StartedProcess>> started;
  // All programs start before the first is waited for, so they run side by side; results keep the
  // order of `options`.
  for (const ProcessOptions& one : options) started.push_back(startProcess(one));
  std::vector<ProcessResult> results;
  for (std::size_t i = 0; i < options.size(); ++i) {
    results.push_back(finishProcess(*started[i], options[i]));
  }
  return results;
}

std::string consoleBytes(const std::string& utf8Text) {
  std::string withCrLf;
  for (char c : utf8Text) {
    // Expects bare '\n' line ends. Working on bytes is sound because no multi-byte UTF-8 sequence
    // contains that value.
    if (c == '\n') withCrLf += '\r';
    withCrLf += c;
  }
  return narrowText(wideText(withCrLf, CP_UTF8), 866);
}

bool readableAtOnce(const std::string&) { return true; }

// Undoes only the code page: the '\r' that consoleBytes adds stays in the text.
std::string fromConsoleBytes(const std::string& consoleOutput) {
  return narrowText(wideText(consoleOutput, 866), CP_UTF8);
}

// Characters without an ANSI form are replaced, whereas ansiPathOf returns an empty string when it
// finds no exact form.
std::string ansiText(const std::string& utf8Text) {
  return narrowText(wideText(utf8Text, CP_UTF8), CP_ACP);
}

namespace {

// `wide` in the ANSI code page when every character has its own form there.
bool toExactAnsi(const std::wstring& wide, std::string& ansi) {
  BOOL usedDefault = FALSE;
  // WC_NO_BEST_FIT_CHARS stops a look-alike letter from passing as exact, which would name a
  // different file.
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                         static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                         &usedDefault);
  if (usedDefault) return false;
  ansi.assign(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      ansi.data(), length, nullptr, &usedDefault);
  return !usedDefault;
}

}  // namespace

std::string ansiPathOf(const std::string& utf8Path) {
  const std::wstring wide = wideText(utf8Path, CP_UTF8);
  std::string ansi;
  if (toExactAnsi(wide, ansi)) return ansi;
  // The 8.3 short name is the fallback; it can be had only for a path that exists.
  std::wstring shortForm(MAX_PATH * 4, L'\0');
  const DWORD length =
      GetShortPathNameW(wide.c_str(), shortForm.data(), static_cast<DWORD>(shortForm.size()));
  // Zero means failure, and a length not below the buffer's size means it was too small. On
  // success the length leaves out the terminator, so the resize drops just the padding.
  if (length == 0 || length >= shortForm.size()) return "";
  shortForm.resize(length);
  return toExactAnsi(shortForm, ansi) ? ansi : "";
}

std::string executableName(const std::string& name) { return name + ".exe"; }
