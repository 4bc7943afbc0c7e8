// The rule that keeps a console window open at the end of a run, as a table of the facts it reads.
#include "run/closing_pause.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_corpus.h"
#include "support/text_console.h"

namespace {

const std::string closingLine =
    " Нажмите любую клавишу, чтобы закрыть окно (через 5 минут оно закроется само).\n";

TEST(OwnsConsoleWindow, OnlyTheSoleProcessOfItsConsoleOnBothHandles) {
  const struct {
    const char* what;
    ConsoleFacts facts;
    bool owns;
  } cases[] = {
      {"double-click from Explorer, a window of its own", {1, true, true}, true},
      // The window is not asked about: hidden, its report would close with the tab.
      {"double-click on Windows 11: Windows Terminal, a pseudo console", {1, true, true}, true},
      // Each clause alone.
      {"started from cmd or PowerShell", {2, true, true}, false},
      {"a shell and a parent of its own", {3, true, true}, false},
      {"no console (wine with a pipe or no terminal)", {0, true, true}, false},
      {"input redirected", {1, false, true}, false},
      {"output redirected", {1, true, false}, false},
      // The facts under wine in a terminal (tmux) and with pipes.
      {"tmux under wine", {1, true, true}, true},
      {"pipes under wine", {0, false, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ownsConsoleWindow(c.facts), c.owns);
  }
}

struct RecordedWait {
  std::vector<std::chrono::milliseconds> bounds;
  bool answer = true;
  std::function<bool(std::chrono::milliseconds)> function() {
    return [this](std::chrono::milliseconds bound) {
      bounds.push_back(bound);
      return answer;
    };
  }
};

// The window stays with the closing line under the run's report, for one key or the bound.
TEST(HoldOwnWindowOpen, AsksAndWaitsOnceInAWindowOfItsOwn) {
  for (const bool keyPressed : {true, false}) {
    SCOPED_TRACE(keyPressed ? "a key pressed" : "the bound passed");
    TextConsole console;
    console << " Прошло обновление из файла \"u.v2c\"\n";
    RecordedWait wait;
    wait.answer = keyPressed;

    EXPECT_TRUE(holdOwnWindowOpen(console, {1, true, true}, wait.function(),
                                  std::chrono::milliseconds(300000)));
    noteRunLines(windows1251ToUtf8(console.str()));

    EXPECT_EQ(console.str(), " Прошло обновление из файла \"u.v2c\"\n" + closingLine);
    ASSERT_EQ(wait.bounds.size(), 1u);
    EXPECT_EQ(wait.bounds[0].count(), 300000);
  }
}

TEST(HoldOwnWindowOpen, NeitherAsksNorWaitsInAConsoleThatIsNotItsOwn) {
  TextConsole console;
  RecordedWait wait;

  EXPECT_FALSE(holdOwnWindowOpen(console, {2, true, true}, wait.function(),
                                 std::chrono::milliseconds(300000)));

  EXPECT_EQ(console.str(), "");
  EXPECT_TRUE(wait.bounds.empty());
}

// Five minutes, as the closing line says.
TEST(ClosingWaitBound, IsFiveMinutes) { EXPECT_EQ(closingWaitBound.count(), 300000); }

}  // namespace
