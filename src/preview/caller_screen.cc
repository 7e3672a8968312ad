// The caller's terminal: cells, cursor and scrollback, and the runs of
// text that wrap.
#include "preview/caller_screen.h"

#include <algorithm>

namespace {

constexpr int kTabStop = 8;

CallerRow BlankRow(const CallerCell& blank = CallerCell{}) {
  CallerRow row;
  row.fill(blank);
  return row;
}

CallerRow& VisibleRow(CallerScreen& s, int y) {
  return s.rows[s.rows.size() - kCallerRows + static_cast<size_t>(y - 1)];
}

long AbsoluteRow(const CallerScreen& s, int y) {
  return s.dropped + static_cast<long>(s.rows.size()) - kCallerRows + y;
}

bool Shows(const CallerCell& c) {
  bool blank = c.ch == ' ' || c.ch == 0x00 || c.ch == 0xFF;
  return !blank || c.bg != 0;
}

void EndRun(CallerScreen& s) {
  if (s.in_run && s.run_width > kCallerColumns) s.wrapped.push_back({s.run_row, s.run_width});
  s.in_run = false;
}

bool IsFrameGlyph(uint8_t ch) { return ch >= 0xB0 && ch <= 0xDF; }

bool IsFramePiece(const CallerRow& row) {
  return IsFrameGlyph(row.front().ch) && IsFrameGlyph(row.back().ch);
}

void Scroll(CallerScreen& s) {
  s.rows.push_back(BlankRow());
  if (s.rows.size() > kCallerRowsKept) {
    s.rows.pop_front();
    ++s.dropped;
  }
}

}  // namespace

CallerScreen NewCallerScreen() {
  CallerScreen s;
  s.rows.assign(kCallerRows, BlankRow());
  return s;
}

CallerCell PenCell(const Pen& pen, uint8_t ch) {
  uint8_t fg = pen.reverse ? pen.bg : pen.fg;
  uint8_t bg = pen.reverse ? pen.fg : pen.bg;
  return CallerCell{ch, static_cast<uint8_t>(fg | (pen.bright ? 8 : 0)), bg, pen.blink};
}

void PutGlyph(CallerScreen& s, uint8_t ch) {
  long row = AbsoluteRow(s, s.y);
  if (!s.in_run) {
    s.in_run = true;
    s.run_row = row;
    s.run_width = 0;
  }
  CallerCell cell = PenCell(s.pen, ch);
  CallerRow& here = VisibleRow(s, s.y);
  here[static_cast<size_t>(s.x - 1)] = cell;
  if (!SameLook(cell, CallerCell{})) s.coloured = true;
  if (Shows(cell)) s.run_width = std::max(s.run_width, (row - s.run_row) * kCallerColumns + s.x);
  if (++s.x > kCallerColumns) {
    if (IsFramePiece(here)) EndRun(s);
    s.x = 1;
    if (s.y < kCallerRows) ++s.y;
    else Scroll(s);
  }
}

void CarriageReturn(CallerScreen& s) {
  EndRun(s);
  s.x = 1;
}

void LineFeed(CallerScreen& s) {
  EndRun(s);
  if (s.y < kCallerRows) ++s.y;
  else Scroll(s);
}

void Backspace(CallerScreen& s) { s.x = std::max(1, s.x - 1); }

void Tab(CallerScreen& s) { s.x = std::min(kCallerColumns, ((s.x - 1) / kTabStop + 1) * kTabStop + 1); }

void MoveCursorTo(CallerScreen& s, int x, int y) {
  EndRun(s);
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
  CallerRow blank = BlankRow(PenCell(s.pen, ' '));
  for (int y = 1; y <= kCallerRows; ++y) VisibleRow(s, y) = blank;
  MoveCursorTo(s, 1, 1);
}

void ClearToRowEnd(CallerScreen& s) {
  CallerRow& row = VisibleRow(s, s.y);
  for (int x = s.x; x <= kCallerColumns; ++x) row[static_cast<size_t>(x - 1)] = PenCell(s.pen, ' ');
}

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
