// The informational arguments: the usage text and the version, and the
// usage error of an option the program does not have. They read and write
// no file and leave the terminal alone.
#pragma once

#include <optional>
#include <string_view>

// For a first argument of exactly "--help", "-h", "/?" or "--version":
// prints the usage text or the version lines (version, copyright, licence,
// no warranty) to standard output and gives the exit code (0, or 1 when
// standard output cannot take it). Any other first argument that begins
// with "-", a lone "-" too, but "--preview" and "--check": the usage on
// standard error and exit code 1. No value for every other argument, which
// keeps its meaning.
std::optional<int> ShowHelpOrVersion(std::string_view first_argument);

// The usage text on standard error, for a command line that does not fit.
void ShowUsageError();
