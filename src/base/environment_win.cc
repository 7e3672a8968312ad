// Standard output and the environment, asked of Windows: a console is the
// terminal, and no terminal description is read.
#include "base/environment.h"

#include <windows.h>

#include <cstdlib>

namespace {

// A console, not a file, a pipe or NUL (which the C runtime calls a tty).
bool IsConsole(HANDLE h, CONSOLE_SCREEN_BUFFER_INFO* info) {
  DWORD mode;
  return GetConsoleMode(h, &mode) && (!info || GetConsoleScreenBufferInfo(h, info));
}

}  // namespace

bool StandardOutputIsTerminal() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE), nullptr); }

int StandardOutputColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!IsConsole(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool NoColorRequested() { return std::getenv("NO_COLOR") != nullptr; }

bool DumbTerminal() { return false; }
