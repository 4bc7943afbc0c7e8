// The console control handler on Windows: a Ctrl+C from the console is noted and ends nothing, and
// the events after which the system ends the process wait for the run's record. A test can raise
// a Ctrl+C in its own console (ctest runs the unit tests under with_console); the closing of the
// window, logoff and shutdown only the system raises, so those go to the handler's answer itself.
#include "run/interruption.h"
#include "run/interruption_win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ConsoleControl, CtrlCAndCtrlBreakAreNotedAndHandled) {
  const struct {
    const char* what;
    DWORD event;
  } cases[] = {
      {"Ctrl+C", CTRL_C_EVENT},
      {"Ctrl+Break", CTRL_BREAK_EVENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    forgetInterruptions();
    // TRUE: the event goes to no other handler, the system's default one among them, which
    // would end the process between a change of the key and its record.
    EXPECT_EQ(handleConsoleEvent(c.event, nullptr), TRUE);
    EXPECT_TRUE(interruptionRequested());
    // The process goes on: nothing needs to hurry.
    EXPECT_FALSE(endingRequested());
  }
  forgetInterruptions();
}

// The window closes, the user logs off, the system shuts down: the process ends as soon as the
// handler returns, so it returns only once the run, which goes on in another thread, has stored
// its record and said so.
TEST(ConsoleControl, EndingEventsReturnOnlyOnceTheRunHasStoredItsRecord) {
  const struct {
    const char* what;
    DWORD event;
  } cases[] = {
      {"the window closes", CTRL_CLOSE_EVENT},
      {"logoff", CTRL_LOGOFF_EVENT},
      {"shutdown", CTRL_SHUTDOWN_EVENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    forgetInterruptions();
    const HANDLE runEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(runEnded, nullptr);
    std::atomic<bool> stored{false};
    // The run takes the request before its next update file, then stores its record, which
    // takes a while, and ends.
    std::thread run([&] {
      while (!interruptionRequested()) std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(200ms);
      stored = true;
      SetEvent(runEnded);
    });

    // As the system's thread for the event calls it.
    const BOOL answer = handleConsoleEvent(c.event, runEnded);
    const bool storedWhenAnswered = stored;

    run.join();
    CloseHandle(runEnded);
    EXPECT_EQ(answer, TRUE);
    EXPECT_TRUE(storedWhenAnswered);
    // The run's waits for held files end at once from then on.
    EXPECT_TRUE(endingRequested());
  }
  forgetInterruptions();
}

// Registered before the program's handler, so called after it: only when that one passes an
// event on, which the system's default handler would take to end the process.
std::atomic<bool> passedOn{false};
BOOL WINAPI notePassedOn(DWORD) {
  passedOn = true;
  return TRUE;
}

// A Ctrl+C from the console (as a user types it) reaches the handler that catchInterruptions
// installs, is noted, and the process lives on.
TEST(ConsoleControl, ACtrlCFromTheConsoleIsNotedAndTheProcessLivesOn) {
  DWORD processes[1];
  ASSERT_NE(GetConsoleProcessList(processes, 1), 0u)
      << "this test needs a console: run the program under with_console, as ctest does";
  forgetInterruptions();
  ASSERT_TRUE(SetConsoleCtrlHandler(notePassedOn, TRUE));
  catchInterruptions();

  // Every process of the console gets it; the test program is the only one there.
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));

  // The system delivers the event in a thread of its own, when it will.
  for (int i = 0; i < 6000 && !interruptionRequested(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(interruptionRequested());
  // A handler that passed the event on would have done so right after it noted the request.
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(passedOn);
  forgetInterruptions();
}

}  // namespace
