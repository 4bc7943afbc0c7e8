#include "text/console_text.h"

#include <cstring>

namespace {

// One buffer for the program's whole life, shared by every call. The last byte is kept for the
// terminating zero, so at most 64,999 bytes of a text are converted.
constexpr std::size_t conversionBufferSize = 65000;
char conversionBuffer[conversionBufferSize];

}  // namespace

std::string toConsoleText(const char* text) {
  std::size_t length = 0;
  if (text) {
    while (length < conversionBufferSize - 1 && text[length] != '\0') ++length;
    std::memcpy(conversionBuffer, text, length);
  }
  conversionBuffer[length] = '\0';
  return convertForConsole(conversionBuffer);
}
