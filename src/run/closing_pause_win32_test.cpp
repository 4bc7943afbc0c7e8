// The console facts and the wait for a key on Windows, in the test's own console (ctest runs the
// unit tests under with_console): its input is written with WriteConsoleInputW, as a keyboard
// would fill it.
#include "run/closing_pause.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Standard input and output on the console for the length of a test.
class ScopedConsoleHandles {
 public:
  ScopedConsoleHandles()
      : previousInput_(GetStdHandle(STD_INPUT_HANDLE)),
        previousOutput_(GetStdHandle(STD_OUTPUT_HANDLE)),
        input_(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)),
        output_(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr)) {
    SetStdHandle(STD_INPUT_HANDLE, input_);
    SetStdHandle(STD_OUTPUT_HANDLE, output_);
  }
  ~ScopedConsoleHandles() {
    SetStdHandle(STD_INPUT_HANDLE, previousInput_);
    SetStdHandle(STD_OUTPUT_HANDLE, previousOutput_);
    if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
    if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
  }
  ScopedConsoleHandles(const ScopedConsoleHandles&) = delete;
  ScopedConsoleHandles& operator=(const ScopedConsoleHandles&) = delete;

  bool isOpen() const { return input_ != INVALID_HANDLE_VALUE && output_ != INVALID_HANDLE_VALUE; }
  HANDLE input() const { return input_; }

 private:
  HANDLE previousInput_;
  HANDLE previousOutput_;
  HANDLE input_;
  HANDLE output_;
};

INPUT_RECORD keyEvent(WORD virtualKey, wchar_t character, bool down) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  return record;
}

// Ctrl+C as the keyboard gives it: C with the left Ctrl held, character 3.
INPUT_RECORD ctrlCEvent(bool down) {
  INPUT_RECORD record = keyEvent('C', L'\x03', down);
  record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  return record;
}

INPUT_RECORD mouseEvent() {
  INPUT_RECORD record{};
  record.EventType = MOUSE_EVENT;
  record.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
  return record;
}

// Writes `events` into the console input again and again, from another thread, until it ends:
// the wait empties the input when it starts, so events written once might come too early.
class Typist {
 public:
  Typist(HANDLE input, std::vector<INPUT_RECORD> events)
      : thread_([this, input, events] {
          while (!stop_) {
            DWORD written = 0;
            WriteConsoleInputW(input, events.data(), static_cast<DWORD>(events.size()), &written);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~Typist() {
    stop_ = true;
    thread_.join();
  }
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class ClosingPauseWin32 : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(handles_.isOpen())
        << "these tests need a console: run the program under with_console, as ctest does";
  }
  ScopedConsoleHandles handles_;
};

// The console of with_console: the test program alone in it, without a window (CREATE_NO_WINDOW),
// which counts no more than a hidden one.
TEST_F(ClosingPauseWin32, FactsOfTheTestsOwnConsole) {
  const ConsoleFacts facts = consoleFacts();
  EXPECT_EQ(facts.processCount, 1u);
  EXPECT_TRUE(facts.inputIsConsole);
  EXPECT_TRUE(facts.outputIsConsole);
  EXPECT_TRUE(ownsConsoleWindow(facts));
}

TEST_F(ClosingPauseWin32, RedirectedHandlesAreNoConsole) {
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  for (const DWORD redirected : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE}) {
    SCOPED_TRACE(redirected == STD_INPUT_HANDLE ? "input" : "output");
    const HANDLE previous = GetStdHandle(redirected);
    SetStdHandle(redirected, nul);
    const ConsoleFacts facts = consoleFacts();
    SetStdHandle(redirected, previous);
    EXPECT_EQ(facts.inputIsConsole, redirected != STD_INPUT_HANDLE);
    EXPECT_EQ(facts.outputIsConsole, redirected != STD_OUTPUT_HANDLE);
  }
  // Without console input there is nothing to wait for.
  const HANDLE previous = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, nul);
  EXPECT_FALSE(waitForKeyPress(std::chrono::minutes(5)));
  SetStdHandle(STD_INPUT_HANDLE, previous);
  CloseHandle(nul);
}

// A key ends the wait long before its bound; a test that hung would be ended by ctest's timeout.
TEST_F(ClosingPauseWin32, AKeyEndsTheWait) {
  const struct {
    const char* what;
    std::vector<INPUT_RECORD> events;
  } cases[] = {
      {"a letter", {keyEvent('A', L'a', true), keyEvent('A', L'a', false)}},
      {"Enter", {keyEvent(VK_RETURN, L'\r', true)}},
      {"a mouse click first", {mouseEvent(), keyEvent(VK_SPACE, L' ', true)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Typist typist(handles_.input(), c.events);
    EXPECT_TRUE(waitForKeyPress(std::chrono::minutes(2)));
  }
}

// A console that processes Ctrl+C takes it out of the input and raises the event instead, which
// the wait would never see: during the wait it is a key like any other. The Ctrl+C that the typist
// writes after the wait, while the console processes it again, go to a handler of the test's own,
// which keeps the test program alive.
BOOL WINAPI takeCtrlC(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

TEST_F(ClosingPauseWin32, CtrlCEndsTheWaitAsAKey) {
  static const bool handlerSet = SetConsoleCtrlHandler(takeCtrlC, TRUE) != 0;
  ASSERT_TRUE(handlerSet);
  const Typist typist(handles_.input(), {ctrlCEvent(true), ctrlCEvent(false)});
  EXPECT_TRUE(waitForKeyPress(std::chrono::minutes(2)));
}

// Neither a key let go, a modifier alone (Alt of Alt+Tab), a mouse click, nor a key that waited in
// the input before the wait began ends it: the bound does, here a short one.
TEST_F(ClosingPauseWin32, OnlyANewKeyPressEndsTheWait) {
  const struct {
    const char* what;
    std::vector<INPUT_RECORD> events;
  } cases[] = {
      {"a key let go", {keyEvent('A', L'a', false)}},
      {"Alt", {keyEvent(VK_MENU, 0, true)}},
      {"Shift", {keyEvent(VK_SHIFT, 0, true)}},
      {"Ctrl", {keyEvent(VK_CONTROL, 0, true)}},
      {"the Windows key", {keyEvent(VK_LWIN, 0, true)}},
      {"a mouse click", {mouseEvent()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Typist typist(handles_.input(), c.events);
    EXPECT_FALSE(waitForKeyPress(std::chrono::milliseconds(300)));
  }
  const INPUT_RECORD early = keyEvent('A', L'a', true);
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(handles_.input(), &early, 1, &written));
  EXPECT_FALSE(waitForKeyPress(std::chrono::milliseconds(300)));
}

// The processing of Ctrl+C is back as it was after the wait.
TEST_F(ClosingPauseWin32, InputModeIsRestored) {
  DWORD before = 0;
  ASSERT_TRUE(GetConsoleMode(handles_.input(), &before));
  EXPECT_FALSE(waitForKeyPress(std::chrono::milliseconds(50)));
  DWORD after = 0;
  ASSERT_TRUE(GetConsoleMode(handles_.input(), &after));
  EXPECT_EQ(after, before);
}

}  // namespace
