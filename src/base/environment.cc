// Standard output and the environment, asked of the host.
#include "base/environment.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool StandardOutputIsTerminal() { return ::isatty(1) == 1; }

int StandardOutputColumns() {
  winsize ws{};
  if (::ioctl(1, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

bool NoColorRequested() { return std::getenv("NO_COLOR") != nullptr; }

bool DumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}
