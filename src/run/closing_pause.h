// The end of a run in a console of the program's own: started from Explorer (in a window of its
// own, or on Windows 11 in a tab of Windows Terminal), the window or the tab would close with the
// program, and its report with it, before anyone could read it.
#pragma once

#include <chrono>
#include <functional>

#include "text/console.h"

// What the program can tell about its console.
struct ConsoleFacts {
  // Processes attached to the console, the program included; 0 without a console (and under
  // wine with a pipe or no terminal for the console).
  unsigned long processCount = 0;
  bool inputIsConsole = false;   // standard input reads from the console
  bool outputIsConsole = false;  // standard output writes to the console
};

// True when the console is the program's own: it is the only process of its console (Explorer, a
// shortcut or Windows Terminal made the console for it) and its standard input and output are
// that console. Whether the console has a window, and shows it, does not count: Windows 11 opens a
// double-clicked console program in Windows Terminal, in a pseudo console whose window is hidden,
// and closes the tab when the program ends with exit code 0, its report with it. Never when a
// shell shares the console (cmd, PowerShell, a terminal with a shell: two or more processes), when
// input or output is redirected, or without a console.
//
// Where nobody may be there to press a key, the bound ends the wait: a scheduled task's console
// (on a desktop that nobody sees while nobody is logged on), a console that a tool made for the
// program without a window (CREATE_NO_WINDOW) and without taking its output, a terminal that a
// remote session (SSH) opens for the program alone, without a shell. The wait comes after the run
// has stored its record and let go of its lock, so it holds up no other run, only whoever waits
// for the program's end, for five minutes at most; the exit code is the run's all the same.
bool ownsConsoleWindow(const ConsoleFacts& facts);

// How long the program waits for a key in its own window: long enough to read the report and
// note the names in it, short enough that a window nobody watches (a scheduled task that runs in
// a window) closes by itself and lets the task end.
inline constexpr std::chrono::milliseconds closingWaitBound = std::chrono::minutes(5);

// After the run: when the window is the program's own (ownsConsoleWindow of `facts`), writes the
// closing line to `console` and waits for one key with `waitForKey`, at most `bound`. True when
// it asked.
bool holdOwnWindowOpen(Console& console, const ConsoleFacts& facts,
                       const std::function<bool(std::chrono::milliseconds)>& waitForKey,
                       std::chrono::milliseconds bound);

// The same for this process's console, with the platform's facts and wait.
void holdOwnWindowOpen(Console& console);

// The platform's halves.

// The facts of this process's console (POSIX: none; a terminal's window belongs to its shell).
ConsoleFacts consoleFacts();

// Waits until a key is pressed in the console of standard input, at most `bound`; a key pressed
// before the call does not count. Keys that only modify others (Shift, Ctrl, Alt, the Windows
// keys, the locks) are no answer: Alt+Tab to another window would close this one. True when a
// key was pressed; false when the bound passed or there is no console to read (POSIX: always).
bool waitForKeyPress(std::chrono::milliseconds bound);
