// The informational arguments: the usage text and the version. They read
// and write no file and leave the terminal alone.
#pragma once

#include <optional>
#include <string_view>

// For a first argument of exactly "--help", "-h", "/?" or "--version":
// prints the usage text or "rororido VERSION" to standard output and gives
// the exit code (0, or 1 when standard output cannot take it). No value for
// any other argument, which keeps its meaning.
std::optional<int> ShowHelpOrVersion(std::string_view first_argument);
