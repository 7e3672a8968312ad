// What the process finds around it besides its arguments and files: where
// standard output goes and the variables the preview reads; and the lines
// of the usage text that name this host's own ways.
#pragma once

#include <string_view>

// True when standard output is a terminal.
bool StandardOutputIsTerminal();

// The width of the terminal on standard output in columns; 0 when it is no
// terminal or does not say.
int StandardOutputColumns();

// True when NO_COLOR is set in the environment, to anything at all.
bool NoColorRequested();

// True when TERM is "dumb": a terminal that takes no escape sequences.
bool DumbTerminal();

// The usage text's lines that differ between the hosts, each whole lines
// ending in LF: how a scheduled run starts in the settings' folder, the
// variables the program reads, the exit codes that name the host's own
// failures and Break, and where the documents are.
struct HostUsageLines {
  std::string_view scheduled;
  std::string_view export_schema;  // where the export's schema is, to the paragraph's end
  std::string_view environment;
  std::string_view exit_codes;
  std::string_view documents;
};
const HostUsageLines& UsageLinesOfThisHost();
