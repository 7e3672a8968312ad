// The informational commands: the usage text and the version, and the
// usage error of an option the program does not have. They read and write
// no file and leave the terminal alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The usage text or the version lines (version, copyright, licence, no
// warranty) on standard output, whatever the arguments: the exit code, 0,
// or 1 when standard output cannot take it.
int ShowHelp(const std::vector<std::string>& args);
int ShowVersion(const std::vector<std::string>& args);

// A first argument that begins with "-" but is no command: one line naming
// it and the usage on standard error; the exit code, 1.
int RefuseOption(std::string_view first_argument);

// The usage text on standard error, for a command line that does not fit.
void ShowUsageError();
