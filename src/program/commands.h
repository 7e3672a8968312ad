// The program's commands, one row each, from which the dispatch, the usage
// text and the refusal of an option the program does not have all follow.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a command needs before it runs, each more than the one before.
enum class CommandNeeds {
  kNothing,  // no file and no terminal: it only prints
  kProcess,  // the process's start-up rules, but no console: it writes no screen
  kConsole,  // the console, and the one ending of EndingOf
  kRepairs,  // and the finish of a rewrite in place that a killed run left
  kScreens,  // and a terminal that can show the interactive screens
};

struct Command {
  const char* name;        // the first argument; the run's is "", which it also takes alone
  const char* aliases[2];  // its other spellings, exact
  CommandNeeds needs;
  // Given the arguments after the first; the exit code, where the command
  // does not end the process itself.
  int (*run)(const std::vector<std::string>& args);
  // Its lines in --help, after their seven-column lead.
  const char* usage;
};

// In the order of --help: the run first.
extern const Command kCommands[8];

// The command the first argument chooses: its name or an alias exactly,
// and every other argument the run, but one that begins with "-", which
// is no command (null).
const Command* FindCommand(std::string_view first_argument);
