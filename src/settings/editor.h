// The settings editor: the "/C" command.
#pragma once

#include <cstdint>
#include <string_view>

// The menu's key of the page of RORORIDO.OPT's choices. The menu judges the
// two bytes of an extended key one at a time, so its key must be a byte no
// key gives as its scan code: the decoder gives none from 36h to 3Ah (Alt+/
// is 35h, F1 3Bh), the digits 6 to 9 and ":".
constexpr uint8_t kOptionsPageKey = '9';

// Creates RORORIDO.CFG with the defaults when it is missing, then shows the
// menu of the fourteen settings and saves the whole file after each edit;
// kOptionsPageKey opens the page of RORORIDO.OPT, saved after each edit too.
// Ends the process with exit code 0 (quit, or the missing-file screen).
[[noreturn]] void ConfigureSettings();

// "Error Does Not Exist: " and the name, two beeps, a five-second pause and
// a key; ends the process with exit code 0.
[[noreturn]] void ShowMissingFile(std::string_view name);
