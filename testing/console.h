// The console as tests and fuzzers drive it: an output that shows nothing
// (they read the model) and keys from a fixed string. Testing side only:
// the program never holds these.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"

// A backend that shows nothing.
std::unique_ptr<ConsoleOutput> MakeSilentOutput();
// Keys from a fixed string of DOS key bytes; -1 once they run out, or while
// Break is pending.
std::unique_ptr<KeyInput> MakeScriptedInput(std::string keys);

// Installs the silent output and these DOS key bytes as the keyboard; resets
// the screen model and clears a pending Break.
void UseTestConsole(std::string keys = "");

// One row, 1..25, as code page 437 bytes with trailing blanks kept.
std::string ScreenRow(const Screen& screen, int row);
