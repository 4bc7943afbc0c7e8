// Test support: a scripted fake of the key API for the test programs that run the update pass in
// their own process (run_tests). The program that links it defines the key API's three functions
// with it, so that a test meets answers that the simulated key never gives (an acknowledgement-less
// install followed by a key that stops answering, unknown statuses, broken update information).
// It keeps no key: it answers as the test scripts it, in order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct Answer {
  std::int32_t status;
  const char* text;  // null: no text
};

// Answers in the order the test scripts them; records what the pass handed over. An unscripted
// call answers as a key that is gone (7).
struct ScriptedKeyApi {
  std::deque<Answer> infoAnswers;
  std::deque<Answer> updateAnswers;
  std::vector<std::string> installed;
  int infoRequests = 0;
  // Called at each installation, before the key answers: what the test looks at or does then.
  std::function<void()> onUpdate;
  // The same for each request for the key's update information.
  std::function<void()> onInfo;
};

// The one fake of the process; a test sets it afresh (key = ScriptedKeyApi()).
extern ScriptedKeyApi key;
