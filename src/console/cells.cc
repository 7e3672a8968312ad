// The terminal renderer's pieces: the shortest cursor moves, colour changes
// only where a glyph needs them, and each row's changed cells.
#include "console/cells.h"


#include "console/charset.h"
#include "console/cp437.h"

namespace {

// 00 and FF show as blanks, as the blank does.
uint8_t Shown(uint8_t ch) { return ch == 0x00 || ch == 0xFF ? ' ' : ch; }

std::string Colour(int from, uint8_t to) {
  int colour = to & 0x0F;
  int code = (colour < 8 ? 30 : 90) + kAnsiOrder[colour & 7];
  bool blink = (to & kBlink) != 0;
  std::string s = "\x1b[";
  if (from < 0 || ((from & kBlink) != 0) != blink) s += blink ? "5;" : "25;";
  if (from < 0 || (from & 0x0F) != colour) s += std::to_string(code);
  if (s.back() == ';') s.pop_back();
  s += 'm';
  return s;
}

// The terminal's colour once cells[from..to) are put after `attr`.
int ColourAfter(int attr, const Cell* cells, int from, int to) {
  for (int i = from; i < to; ++i)
    if (Shown(cells[i - 1].ch) != ' ') attr = cells[i - 1].attr;
  return attr;
}

// Cells x..last of row y (1-based) out of `screen`, the cursor already at x.
void PutCells(TerminalView& v, std::string& out, const Screen& screen, int y, int x, int last) {
  for (int i = x; i <= last; ++i) {
    const Cell& cell = screen.cells[y - 1][i - 1];
    PutCell(v.caps, v.attr, out, cell);
    v.shown.cells[y - 1][i - 1] = cell;
    v.suspect[y - 1][i - 1] = v.relative_batch;
  }
  if (last < kColumns) PlaceCursor(v, last + 1, y);
  else v.cursor_known = false;  // autowrap is off: the cursor stays on column 80
}

// The changed cells of row y in columns 1..limit.
void DrawRowUpTo(TerminalView& v, std::string& out, const Screen& screen, int y, int limit) {
  const Cell* want = screen.cells[y - 1];
  const Cell* have = v.shown.cells[y - 1];
  int x = 1;
  while (x <= limit) {
    if (SameOnTerminal(have[x - 1], want[x - 1])) {
      ++x;
      continue;
    }
    // Rewriting the unchanged cells up to the change may be shorter than
    // a cursor move over them.
    int start = x;
    if (v.cursor_known && v.shown.y == y && v.shown.x < x) {
      int attr = v.attr;
      std::string bridge;
      for (int i = v.shown.x; i < x; ++i) PutCell(v.caps, attr, bridge, want[i - 1]);
      if (bridge.size() <= MoveTo(v, x, y).size()) start = v.shown.x;
    }
    out += MoveTo(v, start, y);
    int end = x;  // first cell not to be written
    for (;;) {
      while (end <= limit && !SameOnTerminal(have[end - 1], want[end - 1])) ++end;
      int next = end;
      while (next <= limit && SameOnTerminal(have[next - 1], want[next - 1])) ++next;
      if (next > limit) break;
      // So may rewriting the unchanged cells between two changes.
      int attr = ColourAfter(v.attr, want, start, end);
      std::string bridge;
      for (int i = end; i < next; ++i) PutCell(v.caps, attr, bridge, want[i - 1]);
      if (bridge.size() > MoveFrom(true, end, y, next, y).size()) break;
      end = next;
    }
    PutCells(v, out, screen, y, start, end - 1);
    x = end;
  }
}

// Row y; where the model's row ends in blanks that the terminal does not
// show yet, an erase to the end of the row may be shorter than the blanks.
void DrawRow(TerminalView& v, std::string& out, const Screen& screen, int y) {
  const Cell* want = screen.cells[y - 1];
  const Cell* have = v.shown.cells[y - 1];
  int last = kColumns;  // the model's last glyph on the row
  while (last >= 1 && Shown(want[last - 1].ch) == ' ') --last;
  bool tail_shown = false;
  for (int x = last + 1; x <= kColumns; ++x)
    if (Shown(have[x - 1].ch) != ' ' || have[x - 1].attr == kUnknownAttr) tail_shown = true;
  // Row 25 column 80 of a terminal that wraps by itself would scroll it.
  int limit = v.caps.fixed_wrap && y == kRows ? kColumns - 1 : kColumns;
  if (!tail_shown || !ErasesPaint(v) || !v.caps.erase_line) {
    DrawRowUpTo(v, out, screen, y, limit);
    return;
  }
  TerminalView erased = v;
  std::string with_erase;
  DrawRowUpTo(erased, with_erase, screen, y, last);
  with_erase += MoveTo(erased, last + 1, y);
  PlaceCursor(erased, last + 1, y);
  with_erase += "\x1b[K";
  for (int x = last + 1; x <= kColumns; ++x) erased.shown.cells[y - 1][x - 1] = Cell{};
  std::string plain;
  DrawRowUpTo(v, plain, screen, y, limit);
  if (with_erase.size() < plain.size()) {
    v = erased;
    out += with_erase;
  } else {
    out += plain;
  }
}

}  // namespace

std::string Csi(int n, char final) {
  std::string s = "\x1b[";
  s += std::to_string(n);
  s += final;
  return s;
}

std::string CursorPosition(int x, int y) {
  std::string s = "\x1b[";
  if (y != 1 || x != 1) s += std::to_string(y);
  if (x != 1) {
    s += ';';
    s += std::to_string(x);
  }
  s += 'H';
  return s;
}

std::string MoveFrom(bool known, int from_x, int from_y, int x, int y) {
  if (known && from_y == y && from_x == x) return {};
  std::string best = CursorPosition(x, y);
  if (!known || from_y != y) return best;
  int dx = x - from_x;
  std::string other = x == 1 ? "\r" : dx == -1 ? "\b" : dx < 0 ? Csi(-dx, 'D') : Csi(dx, 'C');
  return other.size() < best.size() ? other : best;
}

std::string MoveTo(const TerminalView& v, int x, int y) {
  return MoveFrom(v.cursor_known, v.shown.x, v.shown.y, x, y);
}

void PlaceCursor(TerminalView& v, int x, int y) {
  v.shown.x = x;
  v.shown.y = y;
  v.cursor_known = true;
}

void ForgetCell(TerminalView& v, int x, int y) {
  v.shown.cells[y - 1][x - 1] = Cell{' ', kUnknownAttr};
  v.suspect[y - 1][x - 1] = false;
}

bool ErasesPaint(const TerminalView& v) { return v.caps.bce || !v.caps.colours; }

bool SameOnTerminal(const Cell& a, const Cell& b) {
  if (a.attr == kUnknownAttr || b.attr == kUnknownAttr) return false;
  uint8_t ca = Shown(a.ch), cb = Shown(b.ch);
  return ca == cb && (ca == ' ' || a.attr == b.attr);
}

void PutCell(const TerminalCaps& caps, int& attr, std::string& out, const Cell& cell) {
  if (caps.colours && Shown(cell.ch) != ' ' && attr != cell.attr) {
    out += Colour(attr, cell.attr);
    attr = cell.attr;
  }
  out += caps.ascii ? GlyphIn(caps.charset, cell.ch) : Cp437Glyph(cell.ch);
}

void DrawDifferences(TerminalView& v, std::string& out, const Screen& screen) {
  for (int y = 1; y <= kRows; ++y) DrawRow(v, out, screen, y);
}

void ScrollShown(TerminalView& v, std::string& out, int rows) {
  out += MoveTo(v, 1, kRows);
  PlaceCursor(v, 1, kRows);
  for (int i = 0; i < rows; ++i) out += "\x1b" "D";
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      bool kept = y + rows < kRows;
      v.shown.cells[y][x] = kept ? v.shown.cells[y + rows][x] : Cell{};
      v.suspect[y][x] = kept && v.suspect[y + rows][x];
      if (!kept && !ErasesPaint(v)) ForgetCell(v, x + 1, y + 1);
    }
  }
}
