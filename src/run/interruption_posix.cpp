#include "run/interruption.h"

#include <signal.h>

#include <initializer_list>

namespace {

extern "C" void onInterruption(int) { requestInterruption(); }

}  // namespace

// SA_RESTART lets the system calls in flight go on, so that the installation and the record's
// writes are not cut short by the request; the handler stays for a second request.
void catchInterruptions() {
  struct sigaction action {};
  action.sa_handler = onInterruption;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&action.sa_mask, signal);
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
  // SIGPIPE would end the program at the first report after the reader went (`keyfreshen |
  // head -n 8`), which may come right after the key took an update; ignored, the write fails
  // with EPIPE and the run goes on to store the key's state. The program starts no other
  // program that could inherit the setting.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signal : {SIGXFSZ, SIGPIPE}) {
    sigaction(signal, &ignore, nullptr);
  }
}

void runHasEnded() {}
