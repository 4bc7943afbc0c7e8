// The console of a Windows program: who shares it, and a key pressed in it.
#include "run/closing_pause.h"

#include <windows.h>

namespace {

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool isModifierKey(WORD virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// Console input without Ctrl+C processing for the length of the wait: Ctrl+C is then a key like
// any other. A console that processes it takes it out of the input and raises the event instead,
// which the wait would never see.
class UnprocessedInput {
 public:
  explicit UnprocessedInput(HANDLE input) : input_(input) {
    isSet_ = GetConsoleMode(input_, &previous_) != 0 &&
             SetConsoleMode(input_, previous_ & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT)) != 0;
  }
  ~UnprocessedInput() {
    if (isSet_) SetConsoleMode(input_, previous_);
  }
  UnprocessedInput(const UnprocessedInput&) = delete;
  UnprocessedInput& operator=(const UnprocessedInput&) = delete;

 private:
  HANDLE input_;
  DWORD previous_ = 0;
  bool isSet_ = false;
};

}  // namespace

// Nothing here asks about the console's window: whether it shows is USER32's to tell, and a
// process that loads USER32.dll gets no logoff or shutdown event (interruption_win32.cpp).
ConsoleFacts consoleFacts() {
  ConsoleFacts facts;
  // Room for two is enough: the answer only needs to tell one process from more.
  DWORD processes[2];
  facts.processCount = GetConsoleProcessList(processes, 2);
  facts.inputIsConsole = isConsole(GetStdHandle(STD_INPUT_HANDLE));
  facts.outputIsConsole = isConsole(GetStdHandle(STD_OUTPUT_HANDLE));
  return facts;
}

bool waitForKeyPress(std::chrono::milliseconds bound) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!isConsole(input)) return false;
  const UnprocessedInput unprocessed(input);
  // Keys pressed while the run went on were not pressed to close the window.
  FlushConsoleInputBuffer(input);
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG length = bound.count() > 0 ? static_cast<ULONGLONG>(bound.count()) : 0;
  for (;;) {
    const ULONGLONG passed = GetTickCount64() - start;
    if (passed >= length) return false;
    if (WaitForSingleObject(input, static_cast<DWORD>(length - passed)) != WAIT_OBJECT_0) {
      return false;
    }
    INPUT_RECORD records[16];
    DWORD count = 0;
    if (!ReadConsoleInputW(input, records, 16, &count)) return false;
    for (DWORD i = 0; i < count; ++i) {
      const INPUT_RECORD& record = records[i];
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          !isModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
        return true;
      }
    }
  }
}
