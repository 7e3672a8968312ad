// The terminal backend's pure half: the bytes that bring a terminal from
// what it shows to the screen model. No I/O; the backend (terminal.h)
// writes what these give.
//
// Sequences written (ESC is 1B, CSI is ESC [):
//   CSI ? 7 l, CSI ? 7 h   autowrap off (while the screen is taken), on
//   CSI 1 ; 25 r, CSI r    scroll region rows 1-25, whole screen
//   CSI H, CSI 2 J         home, clear the screen
//   CSI y ; x H            cursor to column x, row y
//   CSI n C, CSI n D       cursor right, left n columns
//   CR, BS                 cursor to column 1, one column left
//   CSI n A, CSI n B       cursor up, down n rows (before the screen is taken)
//   ESC D                  one row down, scrolling at the bottom
//   ESC 7, ESC 8           save and restore the cursor (fatal signal only)
//   CSI 3c m, CSI 9c m     colour: PC 0-7 and 8-15 in ANSI order
//   CSI 5 m, CSI 25 m      blink on, off
//   CSI 0 m                attributes reset (at the end)
//   CSI K                  erase to the end of the row (before the screen is taken)
//   CSI ? 25 h             cursor shown (at the end)
//   BEL                    the bell
// and every cell as its code page 437 glyph in UTF-8. The background colour
// is never set, and no byte of data is ever sent as a control byte.
#pragma once

#include <string>
#include <string_view>

#include "shell/console_backend.h"

// What the terminal shows, as far as the backend knows.
struct TerminalView {
  Screen shown;               // cells and, when cursor_known, the cursor
  bool cursor_known = true;   // false after a write into column 80
  int attr = -1;              // the colour set on the terminal, -1 none yet
  bool taken = false;         // cleared once: the rows 1-25 are ours
};

// The bytes that bring the terminal from `view` to `screen` after one console
// operation, cursor moves that text needs included; the cursor itself is left
// where the text ended (see TerminalSyncCursor).
std::string TerminalRender(TerminalView& view, const Screen& screen, const ConsoleChange& change);
// The bytes that put the terminal's cursor where the model has it.
std::string TerminalSyncCursor(TerminalView& view, const Screen& screen);
// The bytes of the end: cursor to the model's, the trailer, and the
// terminal's modes back (autowrap, scroll region, attributes, cursor shown).
std::string TerminalFinish(TerminalView& view, const Screen& screen, std::string_view trailer);

constexpr std::string_view kTerminalBell = "\a";

// How far the view has changed the terminal, for a fatal signal to undo.
enum TerminalChanged : int { kTerminalUntouched, kTerminalColoured, kTerminalTaken };
TerminalChanged TerminalChangedBy(const TerminalView& view);
// The bytes that undo it without knowing the model: constant, so that a
// signal handler may write them.
std::string_view TerminalSignalRestore(TerminalChanged changed);
