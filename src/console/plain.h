// The plain backends: standard output or standard input that is not a
// terminal (cron, a pipe, a file).
#pragma once

#include <memory>

#include "console/backend.h"

// Nothing is shown while the program runs; the model goes out once, as
// text (ScreenText), at the end, followed by the trailer; every line ends
// with LF alone, the trailer's too.
std::unique_ptr<ConsoleOutput> MakePlainOutput();
// The bytes of standard input are the key bytes, as they are.
std::unique_ptr<KeyInput> MakePlainInput();
