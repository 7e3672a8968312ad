// The preview as a stream of text for a terminal or a pipe: the rows of a
// caller's screen in UTF-8, with or without colours, and the warnings.
#pragma once

#include <string>
#include <string_view>

#include "preview/caller_screen.h"

// A bulletin as the preview shows it.
struct ShownBulletin {
  std::string name;  // as given, or made from the settings
  CallerScreen screen;
};

// The rows up to the last one that shows, each up to its last cell that
// shows, as code page 437 glyphs in UTF-8, each ended by LF. With colour,
// each run of cells starts with CSI 0 ; [5 ;] fg ; bg m (fg 30-37 or 90-97,
// bg 40-47, in ANSI order), and a row that set one ends with CSI 0 m before
// its LF, so that no colour spills into the terminal's own. No other
// control byte is ever written.
std::string PreviewRows(const CallerScreen& screen, bool colour);

// "== NAME", the line above each bulletin when several are shown; every
// one but the first has an empty line before it.
std::string PreviewHeading(std::string_view name, bool first);

// One line for standard error per wrapped row:
// "rororido: NAME: row 7 is 81 columns wide and wraps".
std::string WrapWarnings(const ShownBulletin& bulletin);
