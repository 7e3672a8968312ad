// The choice of the console's backends at start: each side of the console
// follows its own standard descriptor.
#include <unistd.h>

#include <utility>

#include "shell/console.h"
#include "shell/plain.h"
#include "shell/terminal.h"

void ConsoleInit() {
  std::unique_ptr<ConsoleOutput> output = isatty(1) ? MakeTerminalOutput() : MakePlainOutput();
  std::unique_ptr<KeyInput> input = isatty(0) ? MakeTerminalInput() : MakePlainInput();
  ConsoleSetBackends(std::move(output), std::move(input));
}
