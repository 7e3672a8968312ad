// The settings editor: the "/C" command.
#pragma once

#include <string_view>

// Creates RORORIDO.CFG with the defaults when it is missing, then shows the
// menu of the fourteen settings and saves the whole file after each edit.
// Ends the process with exit code 0 (quit, or the missing-file screen).
[[noreturn]] void ConfigureSettings();

// "Error Does Not Exist: " and the name, two beeps, a five-second pause and
// a key; ends the process with exit code 0.
[[noreturn]] void ShowMissingFile(std::string_view name);
