// The terminal backend's pure half: what the console operations did,
// gathered into batches, and the bytes of each batch, which bring a terminal
// from what it shows to the screen model. No I/O; the backend (terminal.h)
// writes each batch at once.
//
// Sequences written (ESC is 1B, CSI is ESC [), each only where the
// terminal's description has it:
//   CSI ? 7 l, CSI ? 7 h   autowrap off (while the screen is taken), on;
//                          not where the wrap cannot be turned off (no rmam)
//   CSI 1 ; 25 r, CSI r    scroll region rows 1-25, whole screen (csr)
//   CSI H, CSI 2 J         home, clear the screen
//   CSI y ; x H            cursor to column x, row y
//   CSI n C, CSI n D       cursor right, left n columns
//   CR, BS                 cursor to column 1, one column left
//   CSI n A, CSI n B       cursor up, down n rows (before the screen is taken)
//   ESC D                  one row down, scrolling at the bottom
//   ESC 7, ESC 8           save and restore the cursor (fatal signal only)
//   CSI 3c m, CSI 9c m     colour: PC 0-7 and 8-15 in ANSI order
//   CSI 40 m               the black background, once the screen is taken
//   CSI 5 m, CSI 25 m      blink on, off
//   CSI 0 m, CSI 0 ; 40 m  attributes reset (at the end, a stop, a repaint;
//                          sgr0 or colours)
//   CSI K                  erase to the end of the row (el)
//   CSI ? 25 h             cursor shown (at the end, and at a stop)
//   BEL                    the bell
// and every cell as its code page 437 glyph in UTF-8, or in the locale's
// character set, or as its ASCII look-alike. No byte of data is ever sent
// as a control byte. Without colours no colour is ever set; where erases do
// not fill with the current background (no bce) the taken screen is never
// erased into, blanks are written instead, as they are without el; without
// csr the rows are drawn anew where they scroll. Where a glyph in column 80
// wraps at once and that cannot be turned off, row 25 column 80 is never
// written, and the cursor is placed afresh after every write to column 80.
#pragma once

#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/caps.h"

// What the terminal shows, as far as the backend knows, and what the
// operations since the last batch asked for.
struct TerminalView {
  TerminalCaps caps;          // what the terminal can show
  Screen shown;               // cells and, when cursor_known, the cursor
  bool cursor_known = true;   // false after a write into column 80
  int attr = -1;              // the colour set on the terminal, -1 none yet
  bool black = false;         // the black background is set on the terminal
  bool taken = false;         // cleared once: the rows 1-25 are ours
  // The terminal has its own autowrap and scroll region (before the first
  // batch of a taken screen, after a stop): the next batch sets ours.
  bool modes_needed = false;
  // What the terminal shows is not known (the first batch, a resize, a
  // continue, an echo): the next batch clears it and draws every cell.
  bool repaint = false;
  // The terminal may echo typed keys behind the program's back, moving its
  // cursor: a batch moves it from nowhere, and always to the model's.
  bool echoes = false;
  // A ClearScreen of the taken screen (a new pass of a menu) came: the next
  // batch starts from an absolute position, and redraws what batches that
  // moved the cursor relatively drew (something may have moved the cursor
  // behind the program's back since).
  bool absolute_next = false;
  bool relative_batch = false;          // this batch's moves are relative
  bool suspect[kRows][kColumns] = {};   // drawn by a relative batch
  bool small = false;  // the terminal shows the notice of a screen too small
  // Gathered since the last batch.
  std::string stream;  // before the screen is taken: the text as a stream
  int bells = 0;
  int scrolled = 0;    // rows the model scrolled up
};

// Notes one console operation: before the screen is taken its text joins
// the stream at the terminal's own cursor; after, the model is drawn at the
// next batch.
void TerminalNote(TerminalView& view, const Screen& screen, const ConsoleChange& change);
// The batch: the bytes that bring the terminal to `screen`, the cursor
// placed where the model has it, the bells rung; empty when the terminal
// already shows it all. The fewest bytes among drawing the differences,
// scrolling first, and clearing first.
std::string TerminalBatch(TerminalView& view, const Screen& screen);
// The bytes of the end: the last batch, then the terminal's modes back
// (autowrap, scroll region, attributes, cursor shown) with the cursor where
// the model has it, then the trailer.
std::string TerminalFinish(TerminalView& view, const Screen& screen, std::string_view trailer);
// The bytes of a screen too small for the model: `notice` alone on a
// cleared screen; the next batch draws every cell anew.
std::string TerminalNotice(TerminalView& view, std::string_view notice);
// The bytes of a stop: the last batch and the terminal's modes back as at
// the end; the next batch takes the screen again.
std::string TerminalSuspend(TerminalView& view, const Screen& screen);

constexpr std::string_view kTerminalBell = "\a";

// How far the view has changed the terminal, for a fatal signal to undo.
enum TerminalChanged : int { kTerminalUntouched, kTerminalColoured, kTerminalTaken };
TerminalChanged TerminalChangedBy(const TerminalView& view);
// The bytes that undo it on a terminal of `caps` without knowing the model:
// the same for every model, so that they may be made beforehand for a
// signal handler to write.
std::string TerminalSignalRestore(TerminalChanged changed, const TerminalCaps& caps);
