#include "run/closing_pause.h"

#include "run/messages.h"

bool ownsConsoleWindow(const ConsoleFacts& facts) {
  return facts.processCount == 1 && facts.inputIsConsole && facts.outputIsConsole;
}

bool holdOwnWindowOpen(Console& console, const ConsoleFacts& facts,
                       const std::function<bool(std::chrono::milliseconds)>& waitForKey,
                       std::chrono::milliseconds bound) {
  if (!ownsConsoleWindow(facts)) return false;
  console << messageText(Message::closingPrompt)
          << Console::endl;
  waitForKey(bound);
  return true;
}

void holdOwnWindowOpen(Console& console) {
  holdOwnWindowOpen(console, consoleFacts(), waitForKeyPress, closingWaitBound);
}
