// The choice of the console's backends at start: each side of the console
// follows its own standard descriptor, and a terminal its description.
#include <unistd.h>

#include <string>
#include <utility>

#include "base/run_error.h"
#include "console/caps.h"
#include "console/console.h"
#include "console/plain.h"
#include "console/terminal.h"

namespace {

bool g_terminal_output = false;
TerminalDescription g_description;

}  // namespace

void ConsoleInit() {
  g_terminal_output = isatty(1) != 0;
  if (g_terminal_output) g_description = DescribeTerminal();
  // A terminal that cannot place the cursor gets the stream a file gets.
  bool screen = g_terminal_output && g_description.kind != TerminalDescription::kUnsuitable;
  std::unique_ptr<ConsoleOutput> output =
      screen ? MakeTerminalOutput(g_description.caps) : MakePlainOutput();
  std::unique_ptr<KeyInput> input = isatty(0) ? MakeTerminalInput() : MakePlainInput();
  ConsoleSetBackends(std::move(output), std::move(input));
}

void ConsoleForScreens(std::string_view command) {
  if (g_terminal_output) {
    const std::string& name = g_description.term;
    std::string term = name.empty() ? "TERM is not set" : "TERM=" + name;
    if (g_description.kind == TerminalDescription::kUnsuitable)
      Refuse(std::string(command) + " needs a terminal that can place the cursor; " + term);
    if (g_description.kind == TerminalDescription::kUnknown)
      NoteForStandardError(term + " is not a known terminal; xterm's sequences are used");
  }
  ConsoleHoldScreens();
}
