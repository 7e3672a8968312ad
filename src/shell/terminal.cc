// The terminal backend. Until it is written, a terminal is served by the
// plain backend (see console.cc).
#include "shell/terminal.h"

std::unique_ptr<ConsoleOutput> MakeTerminalOutput() { return nullptr; }
std::unique_ptr<KeyInput> MakeTerminalInput() { return nullptr; }
