// The waiting for a file that another program holds, on a clock of the test's own: the pauses it
// takes, where it gives up, when it tells the user, and which answers it waits on. No real time
// passes.
#include "filesystem/held_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/test_clock.h"

using namespace std::chrono_literals;

namespace {

// One operation as the waiting sees it: the answers of its tries in turn (the last one repeats),
// the clock's time of each try, and the words to the user.
class HeldFileWait : public testing::Test {
 protected:
  // Waits as a run does with `bound` and answers `answers`.
  HeldFileTry wait(std::chrono::milliseconds bound, std::vector<HeldFileTry> answers) {
    HeldFileWaiting waiting;
    waiting.bound = bound;
    waiting.clock = &clock_;
    waiting.stopWaiting = stopWaiting_;
    waiting.onLongWait = [this](const std::string& path, std::chrono::milliseconds shownBound) {
      words_.push_back(path + " " + std::to_string(shownBound.count()) + " at " +
                       std::to_string(elapsed()));
    };
    const ScopedHeldFileWaiting scoped(waiting);
    start_ = clock_.now();
    return tryWhileHeld(
        [&] {
          tryTimes_.push_back(elapsed());
          if (tryCost_) clock_.advance(tryCost_(tryTimes_.size()));
          const std::size_t index = std::min(tryTimes_.size(), answers.size()) - 1;
          return answers[index];
        },
        [] { return std::string("C2V/123_260101-120000.C2V"); });
  }

  // Time since the wait began.
  long long elapsed() { return (clock_.now() - start_).count(); }

  TestClock clock_;
  std::chrono::milliseconds start_{0};
  std::vector<long long> tryTimes_;
  std::vector<std::string> words_;
  // How long the try of the given number (from 1) takes; none when empty.
  std::function<std::chrono::milliseconds(std::size_t)> tryCost_;
  // Asked before each pause, as the run asks whether the system is about to end the process.
  std::function<bool()> stopWaiting_;
};

// An answer that waiting does not mend comes back from the first try, with no pause and no word.
TEST_F(HeldFileWait, AnswerOtherThanHeldEndsAtTheFirstTry) {
  for (const HeldFileTry answer : {HeldFileTry::done, HeldFileTry::failed}) {
    SCOPED_TRACE(static_cast<int>(answer));
    tryTimes_.clear();
    EXPECT_EQ(wait(30s, {answer, HeldFileTry::done}), answer);
    EXPECT_EQ(tryTimes_, (std::vector<long long>{0}));
    EXPECT_TRUE(clock_.pauses.empty());
    EXPECT_TRUE(words_.empty());
  }
}

// A file held to the end: the pauses double from 20 ms up to half a second, the last one ends at
// the bound, a last try comes there, and the answer is still "held".
TEST_F(HeldFileWait, PausesGrowUpToHalfASecondAndTheLastTryComesAtTheBound) {
  EXPECT_EQ(wait(3000ms, {HeldFileTry::held}), HeldFileTry::held);

  EXPECT_EQ(clock_.pauses,
            (std::vector<long long>{20, 40, 80, 160, 320, 500, 500, 500, 500, 380}));
  EXPECT_EQ(tryTimes_,
            (std::vector<long long>{0, 20, 60, 140, 300, 620, 1120, 1620, 2120, 2620, 3000}));
  EXPECT_EQ(words_, (std::vector<std::string>{"C2V/123_260101-120000.C2V 3000 at 300"}));
}

// The system is about to end the process (the window closes, logoff, shutdown): the wait ends
// before the next pause, long before the bound, and the answer is the last try's.
TEST_F(HeldFileWait, WaitEndsAtOnceWhenTheProcessIsAboutToEnd) {
  stopWaiting_ = [this] { return tryTimes_.size() == 3; };

  EXPECT_EQ(wait(30s, {HeldFileTry::held}), HeldFileTry::held);

  EXPECT_EQ(clock_.pauses, (std::vector<long long>{20, 40}));
  EXPECT_EQ(tryTimes_, (std::vector<long long>{0, 20, 60}));
}

// The holder lets go: the try after it succeeds, or fails for a reason of its own, and the waiting
// ends there.
TEST_F(HeldFileWait, WaitingEndsAtTheFirstTryThatIsNotHeld) {
  const struct {
    const char* what;
    std::vector<HeldFileTry> answers;
    HeldFileTry outcome;
    std::vector<long long> tryTimes;
  } cases[] = {
      {"let go after the second try",
       {HeldFileTry::held, HeldFileTry::held, HeldFileTry::done},
       HeldFileTry::done,
       {0, 20, 60}},
      {"a failure of its own after the holder",
       {HeldFileTry::held, HeldFileTry::failed, HeldFileTry::done},
       HeldFileTry::failed,
       {0, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tryTimes_.clear();
    EXPECT_EQ(wait(30s, c.answers), c.outcome);
    EXPECT_EQ(tryTimes_, c.tryTimes);
  }
  EXPECT_TRUE(words_.empty());
}

// The word comes once, before the first pause that starts when the wait has lasted a quarter of a
// second, however long the wait goes on; a hold that ends before then is waited out in silence.
TEST_F(HeldFileWait, WordComesOnceWhenTheWaitHasLastedAQuarterOfASecond) {
  const struct {
    const char* what;
    long long firstRetryCost;  // how long the try after the first pause takes
    std::vector<HeldFileTry> answers;
    std::vector<std::string> words;
  } cases[] = {
      // Tries at 0, 20 (ends at 209), 249, 329: the wait has lasted 249 ms at the third check.
      {"249 ms at a check",
       189,
       {HeldFileTry::held, HeldFileTry::held, HeldFileTry::held, HeldFileTry::done},
       {}},
      {"249 ms, then held on",
       189,
       {HeldFileTry::held},
       {"C2V/123_260101-120000.C2V 10000 at 329"}},
      // Tries at 0, 20 (ends at 210), 250: the third check finds 250 ms.
      {"250 ms at a check", 190, {HeldFileTry::held}, {"C2V/123_260101-120000.C2V 10000 at 250"}},
      // Tries at 0, 20, 60, 140, 300: held at 300, let go at the next try.
      {"let go after 300 ms",
       0,
       {HeldFileTry::held, HeldFileTry::held, HeldFileTry::held, HeldFileTry::held,
        HeldFileTry::held, HeldFileTry::done},
       {"C2V/123_260101-120000.C2V 10000 at 300"}},
      {"let go at 300 ms",
       0,
       {HeldFileTry::held, HeldFileTry::held, HeldFileTry::held, HeldFileTry::held,
        HeldFileTry::done},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tryTimes_.clear();
    words_.clear();
    const long long cost = c.firstRetryCost;
    tryCost_ = [cost](std::size_t tryNumber) {
      return std::chrono::milliseconds(tryNumber == 2 ? cost : 0);
    };
    wait(10s, c.answers);
    EXPECT_EQ(words_, c.words);
  }
}

// A bound of zero tries once; a bound within the first pauses ends there, without a word for a
// wait that never lasted a moment.
TEST_F(HeldFileWait, ShortBoundsEndTheWaitingEarly) {
  const struct {
    std::chrono::milliseconds bound;
    std::vector<long long> pauses;
  } cases[] = {
      {0ms, {}},
      {1ms, {1}},
      {200ms, {20, 40, 80, 60}},
      {250ms, {20, 40, 80, 110}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bound.count());
    clock_.pauses.clear();
    EXPECT_EQ(wait(c.bound, {HeldFileTry::held}), HeldFileTry::held);
    EXPECT_EQ(clock_.pauses, c.pauses);
  }
  EXPECT_TRUE(words_.empty());
}

// Without a setting nothing waits: a held file answers at once. A setting lasts as long as its
// object, and the one before it comes back.
TEST(HeldFileWaiting, NothingWaitsWithoutASettingAndASettingEndsWithItsObject) {
  int tries = 0;
  const auto alwaysHeld = [&] {
    ++tries;
    return HeldFileTry::held;
  };
  const auto path = [] { return std::string("x"); };
  EXPECT_EQ(tryWhileHeld(alwaysHeld, path), HeldFileTry::held);
  EXPECT_EQ(tries, 1);

  TestClock clock;
  HeldFileWaiting outer;
  outer.bound = 100ms;
  outer.clock = &clock;
  {
    const ScopedHeldFileWaiting outerSetting(outer);
    {
      const ScopedHeldFileWaiting inner(HeldFileWaiting{});
      tries = 0;
      tryWhileHeld(alwaysHeld, path);
      EXPECT_EQ(tries, 1);
    }
    tries = 0;
    tryWhileHeld(alwaysHeld, path);
    EXPECT_EQ(clock.pauses, (std::vector<long long>{20, 40, 40}));
    EXPECT_EQ(tries, 4);
  }
  tries = 0;
  tryWhileHeld(alwaysHeld, path);
  EXPECT_EQ(tries, 1);
}

// A step made of several operations (storing one record: its temporary file, the rename, the
// other names) waits one bound in all: a holder that outlasts the bound costs the first operation
// the whole bound and each later one a single try, with no pause and no word. A wait within the
// allowance tells the user how long it may still last. Once the allowance ends, each operation has
// its own bound again.
TEST(HeldFileWaitAllowance, OperationsWithinAnAllowanceWaitOneBoundInAll) {
  TestClock clock;
  HeldFileWaiting waiting;
  waiting.bound = 1000ms;
  waiting.clock = &clock;
  std::vector<long long> shownBounds;
  waiting.onLongWait = [&](const std::string&, std::chrono::milliseconds bound) {
    shownBounds.push_back(bound.count());
  };
  const ScopedHeldFileWaiting setting(waiting);
  const auto path = [] { return std::string("C2V/123_260101-120000.C2V"); };
  const auto alwaysHeld = [] { return HeldFileTry::held; };
  // Held for the first `tries` tries, then done.
  const auto heldFor = [](int tries) {
    return [tries, count = 0]() mutable { return ++count > tries ? HeldFileTry::done : HeldFileTry::held; };
  };
  {
    const HeldFileWaitAllowance allowance(1);
    // 60 ms of the bound go to an operation that the holder lets go after two pauses; the next
    // one may wait the 940 ms that are left, and its word says so.
    EXPECT_EQ(tryWhileHeld(heldFor(2), path), HeldFileTry::done);
    EXPECT_EQ(clock.pauses, (std::vector<long long>{20, 40}));
    EXPECT_EQ(allowance.left().count(), 940);
    clock.pauses.clear();
    EXPECT_EQ(tryWhileHeld(alwaysHeld, path), HeldFileTry::held);
    EXPECT_EQ(clock.pauses, (std::vector<long long>{20, 40, 80, 160, 320, 320}));
    EXPECT_EQ(shownBounds, (std::vector<long long>{940}));
    EXPECT_EQ(allowance.left().count(), 0);
    // The allowance is spent: every further operation is tried once.
    clock.pauses.clear();
    for (int operation = 0; operation < 9; ++operation) {
      EXPECT_EQ(tryWhileHeld(alwaysHeld, path), HeldFileTry::held);
    }
    EXPECT_TRUE(clock.pauses.empty());
    EXPECT_EQ(shownBounds.size(), 1u);
  }
  EXPECT_EQ(tryWhileHeld(alwaysHeld, path), HeldFileTry::held);
  EXPECT_EQ(clock.pauses, (std::vector<long long>{20, 40, 80, 160, 320, 380}));
}

// A run's allowance is spent by waiting alone: the time that passes in the run's own work, or in
// a wait of another kind (for another run's lock), spends none of it. A record's allowance within
// the run's waits what is left of either, the less, and what it waits is spent from both.
TEST(HeldFileWaitAllowance, OnlyTheTimeSpentWaitingIsSpentFromNestedAllowances) {
  TestClock clock;
  HeldFileWaiting waiting;
  waiting.bound = 1000ms;
  waiting.clock = &clock;
  const ScopedHeldFileWaiting setting(waiting);
  const auto path = [] { return std::string("x"); };
  const auto alwaysHeld = [] { return HeldFileTry::held; };
  const auto heldFor = [](int tries) {
    return [tries, count = 0]() mutable { return ++count > tries ? HeldFileTry::done : HeldFileTry::held; };
  };
  const std::vector<long long> wholeBound = {20, 40, 80, 160, 320, 380};
  const HeldFileWaitAllowance run(4);
  // Nine seconds behind another run's lock, or in slow work: the run may still wait 4,000 ms.
  clock.advance(9000ms);
  EXPECT_EQ(run.left().count(), 4000);
  {
    const HeldFileWaitAllowance record(1);
    EXPECT_EQ(tryWhileHeld(alwaysHeld, path), HeldFileTry::held);
    EXPECT_EQ(clock.pauses, wholeBound);
    clock.pauses.clear();
    // The record's bound is spent, not the run's.
    EXPECT_EQ(tryWhileHeld(alwaysHeld, path), HeldFileTry::held);
    EXPECT_TRUE(clock.pauses.empty());
    EXPECT_EQ(record.left().count(), 0);
  }
  EXPECT_EQ(run.left().count(), 3000);
  clock.advance(5000ms);
  EXPECT_EQ(tryWhileHeld(alwaysHeld, path), HeldFileTry::held);
  EXPECT_EQ(clock.pauses, wholeBound);
  {
    const HeldFileWaitAllowance record(1);
    clock.pauses.clear();
    EXPECT_EQ(tryWhileHeld(alwaysHeld, path), HeldFileTry::held);
    EXPECT_EQ(clock.pauses, wholeBound);
  }
  EXPECT_EQ(run.left().count(), 1000);
  // A holder that lets go after two pauses costs 60 ms; 940 ms are left for the next wait.
  clock.pauses.clear();
  EXPECT_EQ(tryWhileHeld(heldFor(2), path), HeldFileTry::done);
  EXPECT_EQ(run.left().count(), 940);
  clock.pauses.clear();
  EXPECT_EQ(tryWhileHeld(alwaysHeld, path), HeldFileTry::held);
  EXPECT_EQ(clock.pauses, (std::vector<long long>{20, 40, 80, 160, 320, 320}));
  EXPECT_EQ(run.left().count(), 0);
  {
    // The run's allowance is spent: a record's own bound waits nothing.
    const HeldFileWaitAllowance record(1);
    clock.pauses.clear();
    EXPECT_EQ(tryWhileHeld(alwaysHeld, path), HeldFileTry::held);
    EXPECT_TRUE(clock.pauses.empty());
  }
}

}  // namespace
