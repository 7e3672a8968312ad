// What a caller's terminal makes of a bulletin's bytes: one renderer for
// all three forms, since a caller's terminal may meet any of these codes.
//
//   |00-|15        foreground colour (8-15 bright); |16-|23 background 0-7;
//                  any other "|" is text
//   @! @7          BBS codes, not shown
//   @9             the pause: one marker row of its own (kPauseMarker)
//   ESC [ ... m    SGR 0 reset, 1 bright, 5 blink, 7 reverse, 30-37 and 39
//                  foreground, 40-47 and 49 background; others ignored
//   ESC [ 2 J      clear the visible rows and home the cursor
//   ESC [ r;c H/f  cursor position; ESC [ n A/B/C/D relative moves
//   ESC [ s, u     save and restore the cursor
//                  Any other complete CSI sequence, or one with private
//                  parameters, is consumed and ignored; a byte that cannot
//                  be part of one ends it unapplied and is read anew; an
//                  ESC not followed by "[" is dropped.
//   0C             clear screen (Avatar's, and what BBS terminals do)
//   16 01 a        Avatar attribute a (bits 0-3 colour, 4-6 background,
//                  7 blink); 16 02 blink on; 16 03-06 cursor up, down,
//                  left, right; 16 07 clear to the end of the row;
//                  16 08 r c cursor to row r, column c; any other 16 code
//                  consumes the 16 and its code byte only
//   19 c n         c repeated n times
//   0D, 0A         column 1; next row (scrolling at the bottom)
//   08             one column left, not past column 1
//   09             to the next tab stop (every 8 columns), at most column 80
//   07             the bell: nothing shows
//   1A             the end of the text, as for every DOS text file
// Every other byte shows as its code page 437 glyph. A sequence cut off
// by the end of the bytes is dropped; "|" or "@" cut off so is text.
#pragma once

#include <string_view>

#include "preview/caller_screen.h"

// How the BBS's pause shows: its prompt on a row of its own, in these pipe
// colours where the bulletin has shown colour, in grey where it has not
// (its callers have no colour). The caller would press a key and the
// prompt would go.
constexpr std::string_view kPauseMarker = "|08[|15Pause|08] |07Press any key to continue...";

CallerScreen RenderBulletin(std::string_view bytes);
