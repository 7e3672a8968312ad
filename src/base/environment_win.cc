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

const HostUsageLines& UsageLinesOfThisHost() {
  static constexpr HostUsageLines kLines = {
      "there: run rororido in that folder (a scheduled task: its Start in). /C\n"
      "creates it.\n",
      "standard output for -; its JSON Schema is export.schema.json, beside\n"
      "rororido.exe in its release. FILE must not be a file of the run (exit 5).\n",
      "  RORORIDO_RECORDS  BBS record layouts: 1993, 1.20, or auto (the default)\n"
      "  NO_COLOR          set: the preview shows no colour\n"
      "  LOCALAPPDATA      where a rewrite in place keeps its recovery file when the\n"
      "                    file's own folder cannot take it: %LOCALAPPDATA%\\rororido\n",
      "full; 106 settings line 11 not a number; 150 write-protected; 152 drive not\n"
      "ready; 162 hardware failure (Windows' 19-31 are 150-162); 203 out of memory;\n"
      "255 Break (Ctrl-C, Ctrl-Break, the console closed); any other failure exits\n"
      "with Windows' own error code. A run-time\n",
      "Report problems as the README says (README.md, beside rororido.exe in its\n"
      "release).\n",
  };
  return kLines;
}
