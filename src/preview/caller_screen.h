// The model of a caller's terminal that a bulletin is shown on: 80 columns,
// 25 visible rows with the scrollback above them, a pen and a cursor. A
// character written into column 80 moves the cursor to the next row at
// once, as the DOS console does. A clear of the screen keeps the page it
// clears above, under a separator row, as the caller saw it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "console/screen.h"

constexpr int kCallerColumns = 80;
constexpr int kCallerRows = 25;
// Rows kept in all, the visible ones included, kept pages and separators
// too; beyond that the oldest rows drop off the top, as from a terminal's
// scrollback, so that no input can make the model grow without bound.
constexpr size_t kCallerRowsKept = 10000;
// The separator row under a page that was cleared: 80 of these, in dark
// grey on black.
constexpr uint8_t kSeparatorGlyph = 0xC4;
constexpr uint8_t kSeparatorColour = 8;

// One character cell: a code page 437 byte and how it shows.
struct CallerCell {
  uint8_t ch = ' ';
  uint8_t fg = 7;  // PC colour 0-15
  uint8_t bg = 0;  // PC colour 0-7
  bool blink = false;
  bool operator==(const CallerCell&) const = default;
};

using CallerRow = std::array<CallerCell, kCallerColumns>;

// How the terminal writes the next character.
struct Pen {
  uint8_t fg = 7;  // PC colour 0-7
  bool bright = false;
  uint8_t bg = 0;  // PC colour 0-7
  bool blink = false;
  bool reverse = false;
  bool concealed = false;  // SGR 8: what is written shows as blanks, as ANSI.SYS hides it
};

// The rows kept, oldest first: a ring of the limit's rows and a clear's
// page more, whose blocks are made as the rows first reach them, and
// whose newest row then takes the oldest's place, so that scrolling
// allocates and frees nothing.
class RowRing {
 public:
  static constexpr size_t kSlots = kCallerRowsKept + kCallerRows + 1;
  static constexpr size_t kBlockRows = 256;

  RowRing() = default;
  RowRing(const RowRing& other) { *this = other; }
  RowRing& operator=(const RowRing& other);
  RowRing(RowRing&&) = default;
  RowRing& operator=(RowRing&&) = default;

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  CallerRow& operator[](size_t i) { return At(Slot(i)); }
  const CallerRow& operator[](size_t i) const { return const_cast<RowRing*>(this)->At(Slot(i)); }
  CallerRow& front() { return (*this)[0]; }
  CallerRow& back() { return (*this)[count_ - 1]; }
  const CallerRow& back() const { return (*this)[count_ - 1]; }
  // A row at the end; at most kSlots are kept.
  void push_back(const CallerRow& row);
  void pop_front();
  void pop_back() { --count_; }
  void assign(size_t n, const CallerRow& row);
  bool operator==(const RowRing& other) const;

  class const_iterator {
   public:
    const_iterator(const RowRing* ring, size_t i) : ring_(ring), i_(i) {}
    const CallerRow& operator*() const { return (*ring_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    const RowRing* ring_;
    size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, count_}; }

 private:
  size_t Slot(size_t i) const {
    size_t k = head_ + i;
    return k >= kSlots ? k - kSlots : k;
  }
  CallerRow& At(size_t slot) { return blocks_[slot / kBlockRows][slot % kBlockRows]; }

  std::vector<std::unique_ptr<CallerRow[]>> blocks_;
  size_t head_ = 0;  // the oldest row's slot
  size_t count_ = 0;
};

// A run of text that went on past column 80. A row filled to column 80
// that starts and ends with a frame glyph (B0-DF: shades, box drawing,
// blocks) is a piece of a frame, drawn to wrap: a row of its own.
// Such frame rows are never listed, here or among the doubled line ends.
struct WrappedRow {
  long row = 0;    // where it starts, from 1, over all the rows shown
  long width = 0;  // columns from column 1 of that row to its last visible cell
  bool operator==(const WrappedRow&) const = default;
};

struct CallerScreen {
  RowRing rows;                // the scrollback, then the visible rows
  long dropped = 0;            // rows that fell off the top
  int x = 1;                   // cursor column, 1-80
  int y = 1;                   // cursor row on the visible rows, 1-25
  int saved_x = 1;
  int saved_y = 1;
  Pen pen;
  bool coloured = false;  // a character has shown in other than grey on black
  // The run of text written since the cursor was last placed.
  bool in_run = false;
  long run_row = 0;
  long run_width = 0;
  // In order of rows, one for each row (the widest run), and only for the
  // rows still kept: bounded as the rows are.
  std::deque<WrappedRow> wrapped;
  // Rows filled to column 80 and then given a line end, which leaves the
  // caller an empty row after them; in order, one each, the rows kept.
  std::deque<long> doubled;
  long filled_row = 0;  // the row just filled to column 80, until the cursor moves; 0 for none
  long page_top = 1;    // where the page since the last clear starts, from 1
};

// 25 blank rows, the cursor home, the pen grey on black.
CallerScreen NewCallerScreen();

// The byte at the cursor with the pen; the cursor moves on, to the next
// row after column 80.
void PutGlyph(CallerScreen& s, uint8_t ch);
// The same for each byte in turn.
void PutGlyphs(CallerScreen& s, std::string_view glyphs);
void CarriageReturn(CallerScreen& s);
// Next row, same column; scrolls at the bottom.
void LineFeed(CallerScreen& s);
// Within the row, as part of the text: one column left, not past column 1;
// to the next tab stop (every 8 columns), at most column 80.
void Backspace(CallerScreen& s);
void Tab(CallerScreen& s);
// Positions are clamped to the visible rows.
void MoveCursorTo(CallerScreen& s, int x, int y);
void MoveCursorBy(CallerScreen& s, int dx, int dy);
void SaveCursor(CallerScreen& s);
void RestoreCursor(CallerScreen& s);
// Clears the screen: a page on which anything showed stays above, to its
// last row that shows, with the separator row under it; then 25 rows blank
// with the pen's background, and the cursor goes home.
void ClearVisible(CallerScreen& s);
// Blanks visible cells with the pen's background, from (x1, y1) to (x2, y2)
// in reading order, both included; the cursor stays.
void EraseCells(CallerScreen& s, int x1, int y1, int x2, int y2);
// Blanks from the cursor to column 80; the cursor stays.
void ClearToRowEnd(CallerScreen& s);
// The input is over: the last run of text is judged.
void EndOfText(CallerScreen& s);

// The cell the pen gives a character.
CallerCell PenCell(const Pen& pen, uint8_t ch);
// Same colours and blink, whatever the character.
bool SameLook(const CallerCell& a, const CallerCell& b);
// Cells up to the last one that shows: a blank on black does not.
int RowExtent(const CallerRow& row);
// Rows up to the last one with a cell that shows.
size_t ShownRowCount(const CallerScreen& s);
// The separator row's cells.
CallerRow SeparatorRow();
