/*
 * Ends a run by checking the console facts first, then prompting and blocking until the injected
 * wait returns.
 */
#include "run/closing_pause.h"

bool ownsConsoleWindow(const ConsoleFacts& facts) {
  return facts.processCount == 1 && facts.inputIsConsole && facts.outputIsConsole;
}

bool holdOwnWindowOpen(std::ostream& console, const ConsoleFacts& facts,
                       const std::function<bool(std::chrono::milliseconds)>& waitForKey,
                       std::chrono::milliseconds bound) {
  if (!ownsConsoleWindow(facts)) return false;
  // The minutes are fixed text, to be changed together with closingWaitBound; endl flushes the
  // prompt before the wait blocks.
  console << " Нажмите любую клавишу, чтобы закрыть окно (через 5 минут оно закроется само)."
          << std::endl;
  // The result is dropped, since a key and a timeout both end the pause.
  waitForKey(bound);
  return true;
}

void holdOwnWindowOpen(std::ostream& console) {
  holdOwnWindowOpen(console, consoleFacts(), waitForKeyPress, closingWaitBound);
}
