// A whole file's bytes at once, for readers that want all of it.
#pragma once

#include <string>
#include <string_view>

#include "shell/run_error.h"

// Every byte of a file, read-only: a missing file is run-time error 2
// naming it, a directory 5, and so on.
std::string ReadWholeFile(std::string_view dos_name, Where where = Where::current());
