// The Windows console control handler's answer to each event, apart from the system's call of it,
// so that a test can hand it an event that no test can raise (the closing of the window, logoff,
// shutdown). For the Windows half of the interruptions and its tests only.
#pragma once

#include <windows.h>

// Notes the request that `event` brings and answers as the handler does: TRUE for every event, so
// that no other handler sees it (the system's default one ends the process at once). For the
// events after which the system ends the process as soon as the handler returns (the window
// closes, the user logs off, the system shuts down) it first waits until `runEnded` is set, at
// most 4.5 s.
BOOL handleConsoleEvent(DWORD event, HANDLE runEnded);
