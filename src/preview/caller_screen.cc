// The caller's terminal: cells, cursor and scrollback, the pages a clear
// keeps, and the runs of text that wrap.
#include "preview/caller_screen.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Models a caller's terminal as one deque of rows whose last 25 are visible. Glyphs go in through
// PutGlyphs with the pen's look, and cursor moves, line ends and clears change the same
// CallerScreen. Rows are also numbered from 1 over everything ever shown, so that wrapped,
// doubled, filled_row and page_top stay right when old rows drop off. A run of text lasts until
// EndRun judges its width, so the input must finish with EndOfText or the last run is not listed.
constexpr int kTabStop = 8;

CallerRow BlankRow(const CallerCell& blank = CallerCell{}) {
  CallerRow row;
  row.fill(blank);
  return row;
}

// Needs y from 1 to 25 and at least 25 rows. The reference must be fetched again after Scroll,
// which can remove rows.
CallerRow& VisibleRow(CallerScreen& s, int y) {
  return s.rows[s.rows.size() - kCallerRows + static_cast<size_t>(y - 1)];
}

// Dropping a row adds one to `dropped` and takes one from the size, so the number stays the same.
// On a new screen y = 1 gives 0 + 25 - 25 + 1 = 1.
long AbsoluteRow(const CallerScreen& s, int y) {
  return s.dropped + static_cast<long>(s.rows.size()) - kCallerRows + y;
}

bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; }

bool Shows(const CallerCell& c) { return !IsBlank(c.ch) || c.bg != 0; }

// The glyphs in cells of the look of `look`. Each cell whole from its
// parts, a word at a time: a cell changed in place and then copied stalls
// on every character.
void PutCells(CallerCell* to, const char* glyphs, size_t n, const CallerCell& look) {
  if constexpr (std::endian::native == std::endian::little && sizeof(CallerCell) == 4) {
    uint32_t base = static_cast<uint32_t>(look.fg) << 8 | static_cast<uint32_t>(look.bg) << 16 |
                    static_cast<uint32_t>(look.blink) << 24;
    auto put = [&](size_t k) {
      uint32_t v = base | static_cast<uint8_t>(glyphs[k]);
      std::memcpy(static_cast<void*>(to + k), &v, sizeof v);
    };
    // Whole blocks of 16, which the compiler makes vector code of.
    size_t k = 0;
    for (; k + 16 <= n; k += 16)
      for (size_t j = 0; j < 16; ++j) put(k + j);
    for (; k < n; ++k) put(k);
  } else {
    for (size_t k = 0; k < n; ++k) to[k] = CallerCell{static_cast<uint8_t>(glyphs[k]), look.fg, look.bg, look.blink};
  }
}

// One past the last of the n glyphs that is not a blank; 0 when all are.
// Eight at a time from the end: most runs end in a few blanks at most.
size_t ShownEnd(const char* glyphs, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F, kOnes = 0x0101010101010101;
    // The high bit of each byte that is zero, exactly.
    auto zeros = [](uint64_t w) { return ~(((w & kLow7) + kLow7) | w | kLow7); };
    while (n >= 8) {
      uint64_t w;
      std::memcpy(&w, glyphs + n - 8, 8);
      uint64_t blank = zeros(w) | zeros(w ^ (kOnes * ' ')) | zeros(~w);
      if (uint64_t shown = ~blank & (kOnes << 7)) return n - 8 + (63 - static_cast<size_t>(std::countl_zero(shown))) / 8 + 1;
      n -= 8;
    }
  }
  while (n > 0 && IsBlank(static_cast<uint8_t>(glyphs[n - 1]))) --n;
  return n;
}

long RowOf(const WrappedRow& w) { return w.row; }
long RowOf(long row) { return row; }

// Keeps `list` in order of rows with one entry a row; `keep` picks between
// two for the same row. New entries come near the end: rows only grow, and
// the cursor can go back only to the visible ones.
template <typename T, typename Keep>
void AddInOrder(std::deque<T>& list, const T& entry, Keep keep) {
  auto at = list.end();
  while (at != list.begin() && RowOf(*(at - 1)) > RowOf(entry)) --at;
  if (at != list.begin() && RowOf(*(at - 1)) == RowOf(entry)) *(at - 1) = keep(*(at - 1), entry);
  else list.insert(at, entry);
}

template <typename T>
void DropBefore(std::deque<T>& list, long row) {
  while (!list.empty() && RowOf(list.front()) < row) list.pop_front();
}

void EndRun(CallerScreen& s) {
  // A run that ends exactly at column 80 has not wrapped; the width must be at least 81.
  if (s.in_run && s.run_width > kCallerColumns) {
    AddInOrder(s.wrapped, WrappedRow{s.run_row, s.run_width},
               [](const WrappedRow& a, const WrappedRow& b) { return a.width >= b.width ? a : b; });
  }
  s.in_run = false;
}

bool IsFrameGlyph(uint8_t ch) { return ch >= 0xB0 && ch <= 0xDF; }

bool IsFramePiece(const CallerRow& row) {
  return IsFrameGlyph(row.front().ch) && IsFrameGlyph(row.back().ch);
}

// The oldest rows beyond the limit drop off the top, and what was said of
// them goes with them.
void KeepLimit(CallerScreen& s) {
  while (s.rows.size() > kCallerRowsKept) {
    s.rows.pop_front();
    ++s.dropped;
  }
  // The oldest row still kept has number dropped + 1.
  DropBefore(s.wrapped, s.dropped + 1);
  DropBefore(s.doubled, s.dropped + 1);
}

void Scroll(CallerScreen& s) {
  static const CallerRow kBlank = BlankRow();
  s.rows.push_back(kBlank);
  KeepLimit(s);
}

// The cursor leaves the place where a line end would add an empty row.
void Moved(CallerScreen& s) { s.filled_row = 0; }

}  // namespace

void RowRing::push_back(const CallerRow& row) {
  if (count_ == kSlots) pop_front();
  size_t slot = Slot(count_++);
  if (blocks_.empty()) blocks_.resize((kSlots + kBlockRows - 1) / kBlockRows);
  if (!blocks_[slot / kBlockRows]) blocks_[slot / kBlockRows] = std::make_unique<CallerRow[]>(kBlockRows);
  // In pieces the compiler turns into vector moves: as one copy it is a
  // string move, slow to start, once a row.
  char* to = reinterpret_cast<char*>(&At(slot));
  const char* from = reinterpret_cast<const char*>(&row);
  for (size_t at = 0; at < sizeof row; at += 32) std::memcpy(to + at, from + at, 32);
}

RowRing& RowRing::operator=(const RowRing& other) {
  if (this == &other) return *this;
  blocks_.clear();
  head_ = count_ = 0;
  for (const CallerRow& row : other) push_back(row);
  return *this;
}

void RowRing::pop_front() {
  head_ = Slot(1);
  --count_;
}

void RowRing::assign(size_t n, const CallerRow& row) {
  count_ = 0;
  head_ = 0;
  for (size_t i = 0; i < n; ++i) push_back(row);
}

bool RowRing::operator==(const RowRing& other) const {
  if (count_ != other.count_) return false;
  for (size_t i = 0; i < count_; ++i)
    if ((*this)[i] != other[i]) return false;
  return true;
}

CallerScreen NewCallerScreen() {
  CallerScreen s;
  s.rows.assign(kCallerRows, BlankRow());
  return s;
}

CallerCell PenCell(const Pen& pen, uint8_t ch) {
  uint8_t fg = pen.reverse ? pen.bg : pen.fg;
  uint8_t bg = pen.reverse ? pen.fg : pen.bg;
  return CallerCell{pen.concealed ? static_cast<uint8_t>(' ') : ch, static_cast<uint8_t>(fg | (pen.bright ? 8 : 0)),
                    bg, pen.blink};
}

void PutGlyphs(CallerScreen& s, std::string_view glyphs) {
  for (size_t i = 0; i < glyphs.size();) {
    // The part that fits on the cursor's row, with one pen.
    size_t n = std::min(glyphs.size() - i, static_cast<size_t>(kCallerColumns + 1 - s.x));
    Moved(s);
    long row = AbsoluteRow(s, s.y);
    if (!s.in_run) {
      s.in_run = true;
      s.run_row = row;
      s.run_width = 0;
    }
    CallerCell cell = PenCell(s.pen, ' ');
    if (!SameLook(cell, CallerCell{})) s.coloured = true;
    CallerRow& here = VisibleRow(s, s.y);
    CallerCell* to = here.data() + (s.x - 1);
    // One pen for the piece: every cell shows on a background, or the
    // last that is not a blank is the last that shows.
    int shown_to = 0;
    if (s.pen.concealed) {
      std::fill(to, to + n, cell);
    } else {
      PutCells(to, glyphs.data() + i, n, cell);
      if (cell.bg == 0) {
        size_t end = ShownEnd(glyphs.data() + i, n);
        if (end > 0) shown_to = s.x + static_cast<int>(end) - 1;
      }
    }
    if (cell.bg != 0) shown_to = s.x + static_cast<int>(n) - 1;
    s.x += static_cast<int>(n);
    i += n;
    if (shown_to > 0) s.run_width = std::max(s.run_width, (row - s.run_row) * kCallerColumns + shown_to);
    if (s.x > kCallerColumns) {
      if (IsFramePiece(here)) EndRun(s);
      // A run that began on an earlier row wraps, and is listed so.
      else if (s.run_row == row) s.filled_row = row;
      s.x = 1;
      if (s.y < kCallerRows) ++s.y;
      else Scroll(s);
    }
  }
}

void PutGlyph(CallerScreen& s, uint8_t ch) {
  char c = static_cast<char>(ch);
  PutGlyphs(s, std::string_view(&c, 1));
}

void CarriageReturn(CallerScreen& s) {
  // Leaves filled_row alone, so that CR LF after a full row still reaches LineFeed with the row
  // marked.
  EndRun(s);
  s.x = 1;
}

void LineFeed(CallerScreen& s) {
  EndRun(s);
  // The cursor had already moved on at column 80, so this line end leaves an empty row.
  if (s.filled_row != 0) AddInOrder(s.doubled, s.filled_row, [](long a, long) { return a; });
  Moved(s);
  if (s.y < kCallerRows) ++s.y;
  else Scroll(s);
}

void Backspace(CallerScreen& s) {
  Moved(s);
  s.x = std::max(1, s.x - 1);
}

void Tab(CallerScreen& s) {
  Moved(s);
  // Columns 1 to 8 go to 9; from 73 on the sum is 81, which is held to 80.
  s.x = std::min(kCallerColumns, ((s.x - 1) / kTabStop + 1) * kTabStop + 1);
}

void MoveCursorTo(CallerScreen& s, int x, int y) {
  EndRun(s);
  Moved(s);
  s.x = std::clamp(x, 1, kCallerColumns);
  s.y = std::clamp(y, 1, kCallerRows);
}

void MoveCursorBy(CallerScreen& s, int dx, int dy) { MoveCursorTo(s, s.x + dx, s.y + dy); }

void SaveCursor(CallerScreen& s) {
  s.saved_x = s.x;
  s.saved_y = s.y;
}

void RestoreCursor(CallerScreen& s) { MoveCursorTo(s, s.saved_x, s.saved_y); }

void ClearVisible(CallerScreen& s) {
  EndRun(s);
  CallerRow blank = BlankRow(PenCell(s.pen, ' '));
  // Turns the page's row number into an index; 0 when the top of the page has already dropped off.
  size_t top = static_cast<size_t>(std::max(0L, s.page_top - s.dropped - 1));
  bool shown = false;
  for (size_t r = top; r < s.rows.size() && !shown; ++r) shown = RowExtent(s.rows[r]) > 0;
  // A row that shows exists here, so the loop that pops blank rows stops before the deque is
  // empty.
  if (shown) {
    while (RowExtent(s.rows.back()) == 0) s.rows.pop_back();
    // Rows above this number were just popped and their numbers go to the separator and the new
    // page, so doubled entries for them must go.
    long last = s.dropped + static_cast<long>(s.rows.size());
    while (!s.doubled.empty() && s.doubled.back() > last) s.doubled.pop_back();
    s.rows.push_back(SeparatorRow());
    for (int y = 1; y <= kCallerRows; ++y) s.rows.push_back(blank);
    KeepLimit(s);
    s.page_top = AbsoluteRow(s, 1);
  } else {
    for (int y = 1; y <= kCallerRows; ++y) VisibleRow(s, y) = blank;
  }
  MoveCursorTo(s, 1, 1);
}

void EraseCells(CallerScreen& s, int x1, int y1, int x2, int y2) {
  CallerCell blank = PenCell(s.pen, ' ');
  for (int y = y1; y <= y2; ++y) {
    CallerRow& row = VisibleRow(s, y);
    // From (10, 2) to (5, 4) this blanks columns 10-80 of row 2, all of row 3 and columns 1-5 of
    // row 4.
    int from = y == y1 ? x1 : 1, to = y == y2 ? x2 : kCallerColumns;
    for (int x = from; x <= to; ++x) row[static_cast<size_t>(x - 1)] = blank;
  }
}

void ClearToRowEnd(CallerScreen& s) { EraseCells(s, s.x, s.y, kCallerColumns, s.y); }

void EndOfText(CallerScreen& s) { EndRun(s); }

bool SameLook(const CallerCell& a, const CallerCell& b) {
  return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
}

int RowExtent(const CallerRow& row) {
  int extent = kCallerColumns;
  while (extent > 0 && !Shows(row[static_cast<size_t>(extent - 1)])) --extent;
  return extent;
}

size_t ShownRowCount(const CallerScreen& s) {
  size_t count = s.rows.size();
  while (count > 0 && RowExtent(s.rows[count - 1]) == 0) --count;
  return count;
}

CallerRow SeparatorRow() { return BlankRow(CallerCell{kSeparatorGlyph, kSeparatorColour, 0, false}); }
