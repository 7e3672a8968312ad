// The entry point: the command chosen from the first argument, given what
// it needs, and the one place that ends the process.
#include <string>
#include <vector>

#include "base/signals.h"
#include "console/console.h"
#include "files/files.h"
#include "program/commands.h"
#include "program/ending.h"
#include "program/usage.h"

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const Command* command = FindCommand(first);
  // Help, version and a usage error touch no file and no terminal.
  if (!command) return RefuseOption(first);
  if (command->needs == CommandNeeds::kNothing) return command->run(args);
  PrepareProcess();
  // The check writes no screen: the console is never started.
  if (command->needs == CommandNeeds::kProcess) return command->run(args);
  ConsoleInit();
  return FinishProcess(EndingOf([&] {
    // Every command from here on but the preview writes files.
    if (command->needs >= CommandNeeds::kRepairs) AllowRepairs();
    if (command->needs == CommandNeeds::kScreens) ConsoleForScreens(command->name);
    command->run(args);
  }));
}
