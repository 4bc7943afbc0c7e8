// The console's form of a text on Windows: the OEM code page.
#include "files/console_text.h"

#include <windows.h>

std::string convertForConsole(char* buffer) {
  // Both code pages use one byte per character, so the text converts in place. A character the
  // OEM code page lacks becomes the substitute that the system chooses.
  CharToOemA(buffer, buffer);
  return buffer;
}
