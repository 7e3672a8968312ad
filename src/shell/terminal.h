// The terminal backend: raw mode, output mirrored from the screen model,
// and the terminal restored at every exit.
#pragma once

#include <memory>

#include "shell/console.h"

// The output backend for a terminal on standard output.
std::unique_ptr<ConsoleOutput> MakeTerminalOutput();
// The input backend for a terminal on standard input.
std::unique_ptr<KeyInput> MakeTerminalInput();
