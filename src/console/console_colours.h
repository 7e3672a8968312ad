// The preview's SGR colours as the Windows console's own attributes, for a
// console that does not act on VT sequences: text cut where each SGR
// sequence stands, each piece with the attribute it is shown in. Pure, and
// built on every host, so that it is tested on Linux.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct ColouredPiece {
  std::string_view text;
  uint16_t attribute = 0;  // FOREGROUND_* | BACKGROUND_* bits
};

// `text` in pieces, its SGR sequences (ESC [ ... m) taken out and acted on
// from `normal` (the console's attribute before, which SGR 0 goes back
// to): 30-37 and 90-97 the foreground (90-97 and 1 bright), 40-47 the
// background; blink and any other code change nothing. Any other escape
// sequence stays in the text.
std::vector<ColouredPiece> ColouredPieces(std::string_view text, uint16_t normal);
