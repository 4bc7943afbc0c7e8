// The end of a run in a console window of the program's own: started from Explorer, the window
// would close with the program, and its report with it, before anyone could read it.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>

// What the program can tell about its console.
struct ConsoleFacts {
  // Processes attached to the console, the program included; 0 without a console (and under
  // wine with a pipe or no terminal for the console).
  unsigned long processCount = 0;
  bool inputIsConsole = false;   // standard input reads from the console
  bool outputIsConsole = false;  // standard output writes to the console
  bool windowIsVisible = false;  // the console has a window that is shown on the screen
};

// True when the console window is the program's own and shown: it is the only process of its
// console (Explorer, or a shortcut, made the console for it), its standard input and output are
// that console, and the console has a visible window. Never when a shell shares the console
// (cmd, PowerShell, a terminal with a shell: two or more processes), when input or output is
// redirected, without a console, or in a pseudo console, whose window is hidden (an SSH session,
// Windows Terminal, a terminal under wine): nobody may be there to press a key.
bool ownsConsoleWindow(const ConsoleFacts& facts);

// How long the program waits for a key in its own window: long enough to read the report and
// note the names in it, short enough that a window nobody watches (a scheduled task that runs in
// a window) closes by itself and lets the task end.
inline constexpr std::chrono::milliseconds closingWaitBound = std::chrono::minutes(5);

// After the run: when the window is the program's own (ownsConsoleWindow of `facts`), writes the
// closing line to `console` and waits for one key with `waitForKey`, at most `bound`. True when
// it asked.
bool holdOwnWindowOpen(std::ostream& console, const ConsoleFacts& facts,
                       const std::function<bool(std::chrono::milliseconds)>& waitForKey,
                       std::chrono::milliseconds bound);

// The same for this process's console, with the platform's facts and wait.
void holdOwnWindowOpen(std::ostream& console);

// The platform's halves.

// The facts of this process's console (POSIX: none; a terminal's window belongs to its shell).
ConsoleFacts consoleFacts();

// Waits until a key is pressed in the console of standard input, at most `bound`; a key pressed
// before the call does not count. Keys that only modify others (Shift, Ctrl, Alt, the Windows
// keys, the locks) are no answer: Alt+Tab to another window would close this one. True when a
// key was pressed; false when the bound passed or there is no console to read (POSIX: always).
bool waitForKeyPress(std::chrono::milliseconds bound);
