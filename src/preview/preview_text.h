// The preview as a stream of text for a terminal or a pipe: the rows of a
// caller's screen in UTF-8, with or without colours, and the warnings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "preview/caller_screen.h"

// A bulletin as the preview shows it.
struct ShownBulletin {
  std::string name;  // as given, or made from the settings
  CallerScreen screen;
  // The name was typed on the command line: where it is valid UTF-8 it is
  // shown as such, not as code page 437 like a name from the settings.
  bool typed_name = false;
};

// The bulletin's name for a heading, in UTF-8: a typed name that is valid
// UTF-8 as it is, any other byte by byte as its code page 437 glyph;
// control characters as their glyphs.
std::string ShownName(const ShownBulletin& bulletin);

// The rows up to the last one that shows, each up to its last cell that
// shows, as code page 437 glyphs in UTF-8, each ended by LF. With colour,
// every row goes on to column 80 in blanks on black, as the caller's
// screen does, whatever the terminal's own background; each run of cells
// starts with CSI 0 ; [5 ;] fg ; bg m (fg 30-37 or 90-97, bg 40-47, in ANSI
// order), and each row ends with CSI 0 m before its LF, so that no colour
// spills into the terminal's own. No other control byte is ever written.
std::string PreviewRows(const CallerScreen& screen, bool colour);

// "== NAME", the line above each bulletin when several are shown; every
// one but the first has an empty line before it.
std::string PreviewHeading(std::string_view name, bool first);

// What would break a caller's screen, one line for standard error each, in
// order of rows: a row that wraps,
//   "rororido: NAME: row 7 is 81 columns wide and wraps",
// and a row filled to column 80 and then given a line end,
//   "rororido: NAME: row 3 is 80 columns wide and its line end adds an empty row".
// Rows of a frame are never named (caller_screen.h). Only computed, never
// written here.
std::string WrapWarnings(const ShownBulletin& bulletin);
// The same warnings without the program's name and line end, the file's
// name as it stands: "NAME: row 7 is 81 columns wide and wraps".
std::vector<std::string> RowWarnings(const ShownBulletin& bulletin);

// When the bulletin has more rows than the preview keeps, the line that
// says so: "rororido: NAME: the first 20002 rows are left out (the preview
// keeps the last 10000)"; otherwise nothing.
std::string LeftOutNote(const ShownBulletin& bulletin);
