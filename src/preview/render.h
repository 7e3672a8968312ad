// What a caller's terminal makes of a bulletin's bytes: one renderer for
// all three forms, since a caller's terminal may meet any of these codes.
// The bytes may come in pieces of any size: a code cut by the end of a
// piece goes on in the next.
//
//   |00-|15        foreground colour (8-15 bright); |16-|23 background 0-7;
//                  any other "|" is text
//   @! @7          BBS codes, not shown
//   @9             the pause: one marker row of its own (kPauseMarker)
//   ESC [ ... m    SGR 0 reset, 1 bright, 5 blink, 7 reverse, 8 concealed
//                  (what follows shows as blanks), 30-37 and 39
//                  foreground, 40-47 and 49 background; others ignored
//                  (27 and 28 too: ANSI.SYS has no "reverse off" and no
//                  "reveal")
//   ESC [ 2 J      clear the screen (a page: caller_screen.h) and home the
//                  cursor
//   ESC [ J, 0J    erase from the cursor to the end of the screen; 1J from
//                  the start of the screen to the cursor; ESC [ K, 0K from
//                  the cursor to the end of the row, 1K from the start of
//                  the row to the cursor, 2K the row. The cursor's own cell
//                  is erased each time, the cursor stays, and the erased
//                  cells take the pen's background
//   ESC [ r;c H/f  cursor position; ESC [ n A/B/C/D relative moves
//   ESC [ s, u     save and restore the cursor
//                  Any other complete CSI sequence, or one with private
//                  parameters, is consumed and ignored; a byte that cannot
//                  be part of one ends it unapplied and is read anew; an
//                  ESC not followed by "[" is dropped.
//   0C             clear screen in the pen's background, as an ANSI
//                  caller's terminal does; in the Avatar form (.AVT, or a
//                  file that has used an Avatar code) Avatar's ^L: the pen
//                  becomes cyan on black (attribute 3) first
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
// Every other byte shows as its code page 437 glyph. A character in column
// 80 moves the cursor to the next row at once, as the DOS console does, so
// a row of 80 and then CR LF leaves an empty row under it. A sequence cut
// off by the end of the bytes is dropped; "|" or "@" cut off so is text.
#pragma once

#include <cstdint>
#include <string_view>

#include "preview/caller_screen.h"

// How the BBS's pause shows: its prompt on a row of its own, in these pipe
// colours where the bulletin has shown colour, in grey where it has not
// (its callers have no colour). The caller would press a key and the
// prompt would go.
constexpr std::string_view kPauseMarker = "|08[|15Pause|08] |07Press any key to continue...";

// A bulletin part way through: the screen so far and the code the last
// piece ended in.
struct Rendering {
  enum class In : uint8_t { kText, kEscape, kCsi, kAvatar, kAvatarArguments, kRepeat, kAtSign, kPipe, kEnded };
  static constexpr int kMaxParameters = 16;
  CallerScreen screen = NewCallerScreen();
  In in = In::kText;
  // The Avatar code, or the pipe code's first digit; the bytes after it.
  uint8_t code = 0;
  uint8_t arguments[2] = {0, 0};
  int have = 0;
  int wanted = 0;
  // The CSI sequence so far; a missing parameter is -1.
  int parameters[kMaxParameters] = {};
  int count = 0;
  int current = -1;
  bool ignored = false;  // private parameters or intermediate bytes
  bool intermediate = false;
  bool avatar = false;  // ^L is Avatar's: the .AVT form, or an Avatar code came
};

// Whether a bulletin of that name is in the Avatar form: it ends in ".AVT",
// in any case.
bool IsAvatarName(std::string_view name);

// The next piece of the bulletin's bytes.
void RenderPiece(Rendering& r, std::string_view bytes);
// The end of the bytes: a code cut off is settled, the last run judged.
void FinishRendering(Rendering& r);

// A whole bulletin at once; `avatar` for the Avatar form.
CallerScreen RenderBulletin(std::string_view bytes, bool avatar = false);
