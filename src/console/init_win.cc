// The choice of the console's backends at start on Windows: each side
// follows its own standard handle, and only a console (GetConsoleMode, not
// _isatty, which NUL passes) gets the console backend.
#include <windows.h>

#include <utility>

#include "console/console.h"
#include "console/plain.h"
#include "console/terminal.h"

namespace {

bool IsConsole(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

void ConsoleInit() {
  std::unique_ptr<ConsoleOutput> output =
      IsConsole(STD_OUTPUT_HANDLE) ? MakeTerminalOutput(TerminalCaps{}) : MakePlainOutput();
  std::unique_ptr<KeyInput> input = IsConsole(STD_INPUT_HANDLE) ? MakeTerminalInput() : MakePlainInput();
  ConsoleSetBackends(std::move(output), std::move(input));
}

// Every Windows console can place the cursor.
void ConsoleForScreens(std::string_view) { ConsoleHoldScreens(); }
