#include "support/scripted_key_api.h"

#include <cstdlib>
#include <cstring>

#include "keyaccess/key_api.h"

ScriptedKeyApi key;

namespace {

std::int32_t answerWith(std::deque<Answer>& answers, char** text) {
  if (answers.empty()) return 7;  // an unscripted call: the key is gone
  const Answer answer = answers.front();
  answers.pop_front();
  if (answer.text) *text = strdup(answer.text);
  return answer.status;
}

}  // namespace

extern "C" std::int32_t KEYFRESHEN_KEY_API_CALL hasp_get_info(const char*, const char*, const char*,
                                                              char** info) {
  ++key.infoRequests;
  if (key.onInfo) key.onInfo();
  return answerWith(key.infoAnswers, info);
}

extern "C" std::int32_t KEYFRESHEN_KEY_API_CALL hasp_update(const char* update,
                                                            char** acknowledgement) {
  key.installed.push_back(update);
  if (key.onUpdate) key.onUpdate();
  return answerWith(key.updateAnswers, acknowledgement);
}

extern "C" void KEYFRESHEN_KEY_API_CALL hasp_free(char* text) { std::free(text); }
