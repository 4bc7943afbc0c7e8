// The console control handler. Windows sends it Ctrl+C, Ctrl+Break and the closing of the console
// window, and at logoff and shutdown CTRL_LOGOFF_EVENT and CTRL_SHUTDOWN_EVENT, these two only to
// a process that has loaded neither USER32.dll nor GDI32.dll: one that has counts as a windowed
// program, gets no console event at logoff or shutdown and is ended there. The program therefore
// imports no DLL beyond KERNEL32, msvcrt and VERSION (scripts/check-imports holds its import table
// to that). A site's key API DLL that loads either takes these two events away; the closing of
// the window still comes.
#include "run/interruption.h"
#include "run/interruption_win32.h"

namespace {

// Set when the run has ended; the handler of the events that end the process waits for it.
HANDLE runEndedEvent = nullptr;

// Windows documents that it ends a console process about five seconds after the closing of its
// window, logoff or shutdown if the handler has not returned by then (a service's time at shutdown
// is its own, WaitToKillServiceTimeout). The handler waits a little less, so that it returns
// rather than be cut off.
constexpr DWORD endingWait = 4500;

// Runs in a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) { return handleConsoleEvent(event, runEndedEvent); }

}  // namespace

BOOL handleConsoleEvent(DWORD event, HANDLE runEnded) {
  requestInterruption();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The window is closing, or the user logs off, or the system shuts down: the process ends when
  // this returns, so it returns only when the run has stored its record. Nothing of the run waits
  // for another program's hold on a file from now on: the record goes under another name at once
  // rather than be cut off in the middle of a wait.
  requestEnding();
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
