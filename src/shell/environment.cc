// Standard output and the environment, asked of the host.
#include "shell/environment.h"

#include <unistd.h>

#include <cstdlib>

bool StandardOutputIsTerminal() { return ::isatty(1) == 1; }

bool NoColorRequested() { return std::getenv("NO_COLOR") != nullptr; }
