// The console's screen model: 80 x 25 cells of code page 437 with a colour
// each, a cursor and the current colour, and the rules every writer of text
// follows for the bytes that act (07, 08, 0A, 0D). Pure: no I/O.
#pragma once

#include <cstdint>
#include <string>

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Colour attribute of a cell: bits 0-3 the colour, kBlink for blinking.
constexpr uint8_t kBlink = 0x80;

// ANSI colour number of a PC colour 0-7, and the PC colour of an ANSI one:
// the table is its own inverse.
constexpr uint8_t kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
};

struct Screen {
  Cell cells[kRows][kColumns];
  int x = 1;  // cursor column, 1..80
  int y = 1;  // cursor row, 1..25
  uint8_t attr = 7;
  // False until the first ClearScreen: until then the console has not taken
  // the screen and a terminal shows its output as a plain stream.
  bool taken = false;
};

// What one written byte did at the cursor.
struct TextStep {
  enum Kind {
    kNone,            // 08 in column 1
    kBell,            // 07
    kBackspace,       // 08: one column back
    kLineFeed,        // 0A: the next row, same column
    kCarriageReturn,  // 0D: column 1
    kGlyph,           // any other byte: a cell
  } kind = kNone;
  int x = 0, y = 0;       // kGlyph: the cell it fills
  bool wrapped = false;   // kGlyph in column 80: the cursor went on to column 1 of the next row
  bool scrolled = false;  // the cursor passed the bottom row: the rows move up one
};

// Moves the cursor (x, y) as writing `byte` does and says what the byte did.
TextStep StepText(int& x, int& y, uint8_t byte);

// The model as text: rows 1 to the last non-blank row, trailing blanks
// removed, each byte as its code page 437 glyph in UTF-8, each row ended by
// LF. What the plain backend writes at the end.
std::string ScreenText(const Screen& screen);
