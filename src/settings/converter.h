// The settings converter: the "/U" command.
#pragma once

#include <string>

// Turns a settings file of the older twelve-line layout into the fourteen
// lines of the current one: asks for confirmation and the data directory,
// keeps lines 2 to 12, adds "Y" and "Y". The file is replaced in one step,
// so it is at every moment the old file or the complete new one. Ends the
// process with exit code 0, or through RunError.
[[noreturn]] void UpdateSettings();

