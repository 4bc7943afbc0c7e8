#include "run/interruption.h"
#include "run/interruption_win32.h"

namespace {

// Set when the run has ended; the handler of the events that end the process waits for it.
HANDLE runEndedEvent = nullptr;

// The system gives a handler of the closing of the window about five seconds before it ends the
// process; logoff and shutdown give about as long. A little less, so that the handler returns
// rather than be cut off.
constexpr DWORD endingWait = 4500;

// Runs in a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) { return handleConsoleEvent(event, runEndedEvent); }

}  // namespace

BOOL handleConsoleEvent(DWORD event, HANDLE runEnded) {
  requestInterruption();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The window is closing, or the user logs off, or the system shuts down: the process ends when
  // this returns, so it returns only when the run has stored its record.
  if (runEnded != nullptr) WaitForSingleObject(runEnded, endingWait);
  return TRUE;
}

void catchInterruptions() {
  runEndedEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void runHasEnded() {
  if (runEndedEvent != nullptr) SetEvent(runEndedEvent);
}
