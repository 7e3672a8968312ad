// The terminal renderer: the model drawn by difference against what the
// terminal shows, with the fewest bytes it finds; a stream at the
// terminal's own cursor until the screen is taken.
#include "shell/terminal_render.h"

#include <cstdio>

#include "shell/cp437.h"

namespace {

// PC colour 0-7 -> ANSI colour number.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// 00 and FF show as blanks, as the blank does.
uint8_t Shown(uint8_t ch) { return ch == 0x00 || ch == 0xFF ? ' ' : ch; }

// Whether the terminal needs to change for a cell: a blank's colour cannot
// be seen.
bool Same(const Cell& a, const Cell& b) {
  uint8_t ca = Shown(a.ch), cb = Shown(b.ch);
  return ca == cb && (ca == ' ' || a.attr == b.attr);
}

void AppendNumber(std::string& out, int n) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%d", n);
  out += buf;
}

std::string Csi(int n, char final) {
  std::string s = "\x1b[";
  AppendNumber(s, n);
  s += final;
  return s;
}

std::string CursorPosition(int x, int y) {
  std::string s = "\x1b[";
  if (y != 1 || x != 1) AppendNumber(s, y);
  if (x != 1) {
    s += ';';
    AppendNumber(s, x);
  }
  s += 'H';
  return s;
}

// The shortest way from the view's cursor to (x, y).
std::string MoveTo(const TerminalView& v, int x, int y) {
  std::string best = CursorPosition(x, y);
  if (!v.cursor_known || v.shown.y != y) return best;
  int dx = x - v.shown.x;
  if (dx == 0) return {};
  std::string other = x == 1 ? "\r" : dx == -1 ? "\b" : dx < 0 ? Csi(-dx, 'D') : Csi(dx, 'C');
  return other.size() < best.size() ? other : best;
}

// The bytes of a move along a row from column `from` to column `to`.
size_t MoveLength(int from, int to, int y) {
  TerminalView v;
  v.shown.x = from;
  v.shown.y = y;
  return MoveTo(v, to, y).size();
}

void SetCursor(TerminalView& v, int x, int y) {
  v.shown.x = x;
  v.shown.y = y;
  v.cursor_known = true;
}

std::string Colour(int from, uint8_t to) {
  int colour = to & 0x0F;
  int code = (colour < 8 ? 30 : 90) + kAnsiColour[colour & 7];
  bool blink = (to & kBlink) != 0;
  std::string s = "\x1b[";
  if (from < 0 || ((from & kBlink) != 0) != blink) s += blink ? "5;" : "25;";
  if (from < 0 || (from & 0x0F) != colour) AppendNumber(s, code);
  if (s.back() == ';') s.pop_back();
  s += 'm';
  return s;
}

// One cell at the terminal's cursor, with its colour; `attr` is the
// terminal's colour before and after.
void PutCell(int& attr, std::string& out, const Cell& cell) {
  if (attr != cell.attr) {
    out += Colour(attr, cell.attr);
    attr = cell.attr;
  }
  out += Cp437Glyph(cell.ch);
}

// Cells x..last of row y (1-based) out of `screen`, the cursor already at x.
void PutCells(TerminalView& v, std::string& out, const Screen& screen, int y, int x, int last) {
  for (int i = x; i <= last; ++i) {
    const Cell& cell = screen.cells[y - 1][i - 1];
    PutCell(v.attr, out, cell);
    v.shown.cells[y - 1][i - 1] = cell;
  }
  if (last < kColumns) SetCursor(v, last + 1, y);
  else v.cursor_known = false;  // autowrap is off: the cursor stays on column 80
}

void ShowDifferences(TerminalView& v, std::string& out, const Screen& screen) {
  for (int y = 1; y <= kRows; ++y) {
    const Cell* want = screen.cells[y - 1];
    const Cell* have = v.shown.cells[y - 1];
    int x = 1;
    while (x <= kColumns) {
      if (Same(have[x - 1], want[x - 1])) {
        ++x;
        continue;
      }
      // Rewriting the unchanged cells up to the change may be shorter than
      // a cursor move over them.
      int start = x;
      if (v.cursor_known && v.shown.y == y && v.shown.x < x) {
        int attr = v.attr;
        std::string bridge;
        for (int i = v.shown.x; i < x; ++i) PutCell(attr, bridge, want[i - 1]);
        if (bridge.size() <= MoveTo(v, x, y).size()) start = v.shown.x;
      }
      out += MoveTo(v, start, y);
      int end = x;  // first cell not to be written
      for (;;) {
        while (end <= kColumns && !Same(have[end - 1], want[end - 1])) ++end;
        int next = end;
        while (next <= kColumns && Same(have[next - 1], want[next - 1])) ++next;
        if (next > kColumns) break;
        // Rewriting the unchanged cells between two changes may be shorter
        // than a cursor move over them.
        int attr = want[end - 2].attr;
        std::string bridge;
        for (int i = end; i < next; ++i) PutCell(attr, bridge, want[i - 1]);
        if (bridge.size() > MoveLength(end, next, y)) break;
        end = next;
      }
      PutCells(v, out, screen, y, start, end - 1);
      x = end;
    }
  }
}

void ScrollShown(TerminalView& v, std::string& out, int rows) {
  if (rows >= kRows) {
    out += "\x1b[2J";
    rows = kRows;
  } else {
    out += MoveTo(v, 1, kRows);
    SetCursor(v, 1, kRows);
    for (int i = 0; i < rows; ++i) out += "\x1b" "D";
  }
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x)
      v.shown.cells[y][x] = y + rows < kRows ? v.shown.cells[y + rows][x] : Cell{};
}

// Before the first ClearScreen the text goes out as a stream at the
// terminal's own cursor, wherever the shell left it.
void Stream(TerminalView& v, std::string& out, const Screen& screen, const ConsoleChange& change) {
  int x = v.shown.x, y = v.shown.y;
  int scrolled = 0;
  for (unsigned char ch : change.written) {
    TextStep step = StepText(x, y, ch);
    switch (step.kind) {
      case TextStep::kNone:
      case TextStep::kBell:  // rung by Bell
        break;
      case TextStep::kBackspace:
        out += '\b';
        break;
      case TextStep::kLineFeed:
        out += "\x1b" "D";
        break;
      case TextStep::kCarriageReturn:
        out += '\r';
        break;
      case TextStep::kGlyph:
        PutCell(v.attr, out, Cell{ch, screen.attr});
        if (step.wrapped) out += "\r\n";
        break;
    }
    if (step.scrolled) ++scrolled;
  }
  // A line end after the text.
  if (change.scrolled > scrolled || (screen.x == 1 && screen.y == y + 1)) {
    out += "\r\n";
    StepText(x, y, '\r');
    StepText(x, y, '\n');
  }
  if (x != screen.x || y != screen.y) {
    // MoveCursor, relative to where the stream stands.
    if (screen.y < y) out += Csi(y - screen.y, 'A');
    if (screen.y > y) out += Csi(screen.y - y, 'B');
    out += '\r';
    if (screen.x > 1) out += Csi(screen.x - 1, 'C');
  } else if (change.written.empty() && !change.cleared) {
    // ClearToEndOfLine blanks the rest of the row.
    bool erased = false;
    for (int i = x; i <= kColumns; ++i)
      if (!Same(v.shown.cells[y - 1][i - 1], screen.cells[y - 1][i - 1])) erased = true;
    if (erased) out += "\x1b[K";
  }
  v.shown = screen;
  v.shown.taken = false;
}

constexpr char kTakeScreen[] = "\x1b[?7l\x1b[1;25r";

}  // namespace

std::string TerminalRender(TerminalView& v, const Screen& screen, const ConsoleChange& change) {
  std::string out;
  if (change.cleared || (screen.taken && !v.taken)) {
    if (!v.taken) out += kTakeScreen;
    v.taken = true;
    out += "\x1b[H\x1b[2J";
    v.shown = Screen{};
    SetCursor(v, 1, 1);
  } else if (!v.taken) {
    Stream(v, out, screen, change);
    return out;
  } else if (change.scrolled > 0) {
    ScrollShown(v, out, change.scrolled);
  }
  ShowDifferences(v, out, screen);
  return out;
}

std::string TerminalSyncCursor(TerminalView& v, const Screen& screen) {
  if (!v.taken) return {};  // the stream keeps its cursor where the model has it
  std::string out = MoveTo(v, screen.x, screen.y);
  SetCursor(v, screen.x, screen.y);
  return out;
}

std::string TerminalFinish(TerminalView& v, const Screen& screen, std::string_view trailer) {
  std::string out;
  if (v.taken) {
    // Resetting the scroll region homes the cursor: place it afterwards.
    out += "\x1b[0m\x1b[r";
    out += CursorPosition(screen.x, screen.y);
    out += "\x1b[?7h\x1b[?25h";
  } else {
    if (v.attr >= 0) out += "\x1b[0m";
  }
  out += trailer;
  v = TerminalView{};
  return out;
}

TerminalChanged TerminalChangedBy(const TerminalView& v) {
  return v.taken ? kTerminalTaken : v.attr >= 0 ? kTerminalColoured : kTerminalUntouched;
}

std::string_view TerminalSignalRestore(TerminalChanged changed) {
  // The model cannot be read from a signal handler: the cursor stays where
  // it was, and the shell's prompt goes on the next row.
  switch (changed) {
    case kTerminalTaken: return "\x1b" "7\x1b[r\x1b" "8\x1b[0m\x1b[?7h\x1b[?25h\r\n";
    case kTerminalColoured: return "\x1b[0m\r\n";
    case kTerminalUntouched: break;
  }
  return {};
}
