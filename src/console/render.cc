// The terminal renderer: the operations gathered into batches, each batch
// drawn with the fewest bytes it finds; a stream at the terminal's own
// cursor until the screen is taken.
#include "console/render.h"

#include "console/cells.h"

namespace {

constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kResetToBlack = "\x1b[0;40m";
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kWholeRegion = "\x1b[r";
constexpr std::string_view kCursorShown = "\x1b[?25h";

// Autowrap off and rows 1-25 ours, as far as the terminal can be told; the
// cursor goes home.
std::string TakeScreen(const TerminalCaps& caps) {
  std::string out = caps.fixed_wrap ? "" : std::string(kAutowrapOff);
  return out + (caps.scroll_region ? "\x1b[1;25r" : "\x1b[H");
}

std::string_view Reset(const TerminalCaps& caps) { return caps.reset ? kResetAttributes : ""; }

// The terminal's own modes back, as far as the program changed them, with
// `cursor` where resetting the scroll region has homed it.
std::string ModesBack(const TerminalCaps& caps, std::string_view cursor) {
  std::string out(Reset(caps));
  if (caps.scroll_region) out += kWholeRegion;
  out += cursor;
  if (!caps.fixed_wrap) out += kAutowrapOn;
  return out += kCursorShown;
}

// The stream's ClearToEndOfLine on a terminal without an erase: blanks,
// never wrapping, and back to column x.
void BlankToRowEnd(const TerminalView& v, std::string& out, int x) {
  int attr = v.attr;
  if (!v.caps.fixed_wrap) out += kAutowrapOff;
  for (int i = x; i <= (v.caps.fixed_wrap ? kColumns - 1 : kColumns); ++i) PutCell(v.caps, attr, out, Cell{});
  if (!v.caps.fixed_wrap) out += kAutowrapOn;
  out += '\r';
  if (x > 1) out += Csi(x - 1, 'C');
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
        PutCell(v.caps, v.attr, out, Cell{ch, screen.attr});
        // A terminal that wraps at once has moved on by itself.
        if (step.wrapped && !v.caps.eager_wrap) out += "\r\n";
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
  } else if (change.written.empty()) {
    // ClearToEndOfLine blanks the rest of the row.
    bool erased = false;
    for (int i = x; i <= kColumns; ++i)
      if (!SameOnTerminal(v.shown.cells[y - 1][i - 1], screen.cells[y - 1][i - 1])) erased = true;
    if (erased && v.caps.erase_line) out += "\x1b[K";
    else if (erased) BlankToRowEnd(v, out, x);
  }
  v.shown = screen;
}

// The differences from `v` as it stands, and the cursor.
std::string Drawn(TerminalView& v, const Screen& screen, bool place_cursor) {
  std::string out;
  DrawDifferences(v, out, screen);
  if (place_cursor) {
    out += MoveTo(v, screen.x, screen.y);
    PlaceCursor(v, screen.x, screen.y);
  }
  return out;
}

// The erase is absolute: nothing drawn before it is suspect any more.
std::string Cleared(TerminalView& v) {
  v.shown = Screen{};
  for (auto& row : v.suspect)
    for (bool& s : row) s = false;
  if (!ErasesPaint(v))
    for (int y = 1; y <= kRows; ++y)
      for (int x = 1; x <= kColumns; ++x) ForgetCell(v, x, y);
  PlaceCursor(v, 1, 1);
  v.relative_batch = false;
  return std::string(kClearScreen);
}

// Every cell drawn or cleared on a taken screen gets the DOS screen's black.
void SetBlack(TerminalView& v, std::string& out) {
  if (!v.caps.colours || v.black) return;
  out += "\x1b[40m";
  v.black = true;
}

// A new pass of a menu: placed absolutely, and what relative batches drew is
// drawn again where it belongs.
void StartAbsolute(TerminalView& v) {
  v.absolute_next = false;
  v.cursor_known = false;
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x)
      if (v.suspect[y - 1][x - 1]) ForgetCell(v, x, y);
}

std::string TakenBatch(TerminalView& v, const Screen& screen, bool place_cursor) {
  std::string out;
  if (v.repaint || v.modes_needed) {
    // A resize may have reset the scroll region.
    out += TakeScreen(v.caps);
    v.modes_needed = false;
    PlaceCursor(v, 1, 1);
  }
  if (v.repaint) {
    // Whatever wrote behind the program's back may have set colours too; a
    // clear fills with the background in force.
    v.repaint = false;
    v.absolute_next = false;
    out += v.caps.colours ? kResetToBlack : Reset(v.caps);
    v.attr = -1;
    v.black = v.caps.colours;
    out += Cleared(v);
    return out + Drawn(v, screen, place_cursor);
  }
  SetBlack(v, out);
  if (v.absolute_next) StartAbsolute(v);
  if (v.echoes) v.cursor_known = false;
  v.relative_batch = v.cursor_known;
  TerminalView best = v;
  std::string best_bytes = Drawn(best, screen, place_cursor);
  // Another start wins only where the differences take more than it does.
  auto consider = [&](TerminalView& trial, std::string bytes) {
    bytes += Drawn(trial, screen, place_cursor);
    if (bytes.size() < best_bytes.size()) {
      best = trial;
      best_bytes = std::move(bytes);
    }
  };
  // Without a scroll region the rows are drawn anew.
  if (v.caps.scroll_region && v.scrolled > 0 && v.scrolled < kRows && best_bytes.size() > 2) {
    TerminalView trial = v;
    std::string bytes;
    ScrollShown(trial, bytes, v.scrolled);
    consider(trial, std::move(bytes));
  }
  if (best_bytes.size() > kClearScreen.size()) {
    TerminalView trial = v;
    std::string bytes = Cleared(trial);
    consider(trial, std::move(bytes));
  }
  v = best;
  return out + best_bytes;
}

std::string Batch(TerminalView& v, const Screen& screen, bool place_cursor) {
  std::string out;
  out.swap(v.stream);
  if (v.taken) out += TakenBatch(v, screen, place_cursor);
  v.small = false;
  for (; v.bells > 0; --v.bells) out += kTerminalBell;
  v.scrolled = 0;
  return out;
}

// The terminal's own modes back.
std::string Restored(const TerminalView& v, const Screen& screen) {
  if (!v.taken) return v.attr >= 0 ? std::string(kResetAttributes) : "";
  return ModesBack(v.caps, CursorPosition(screen.x, screen.y));
}

}  // namespace

void TerminalNote(TerminalView& v, const Screen& screen, const ConsoleChange& change) {
  if (!v.taken && (change.cleared || screen.taken)) {
    v.taken = v.modes_needed = v.repaint = true;
  } else if (!v.taken) {
    Stream(v, v.stream, screen, change);
  } else {
    v.scrolled += change.scrolled;
    if (change.cleared) v.absolute_next = true;
  }
}

std::string TerminalBatch(TerminalView& v, const Screen& screen) { return Batch(v, screen, true); }

std::string TerminalFinish(TerminalView& v, const Screen& screen, std::string_view trailer) {
  std::string out;
  if (v.small) {
    // Only the notice is shown: the modes back, and a fresh row below it.
    out = ModesBack(v.caps, "") + "\r\n";
  } else {
    out = Batch(v, screen, false);
    out += Restored(v, screen);
  }
  out += trailer;
  TerminalCaps caps = v.caps;
  v = TerminalView{};
  v.caps = caps;
  return out;
}

std::string TerminalSuspend(TerminalView& v, const Screen& screen) {
  std::string out = Batch(v, screen, false);
  out += Restored(v, screen);
  if (v.taken) {
    v.modes_needed = true;
    PlaceCursor(v, screen.x, screen.y);
  }
  v.attr = -1;
  v.black = false;
  return out;
}

std::string TerminalNotice(TerminalView& v, std::string_view notice) {
  std::string out;
  out.swap(v.stream);
  out += Reset(v.caps);
  out += kClearScreen;
  out += notice;
  v.attr = -1;
  v.black = false;
  v.bells = 0;
  v.scrolled = 0;
  if (v.taken) v.repaint = true;
  v.small = true;
  return out;
}

TerminalChanged TerminalChangedBy(const TerminalView& v) {
  if (v.taken && !v.modes_needed) return kTerminalTaken;
  return v.attr >= 0 ? kTerminalColoured : kTerminalUntouched;
}

std::string TerminalSignalRestore(TerminalChanged changed, const TerminalCaps& caps) {
  // The model cannot be read from a signal handler: the cursor stays where
  // it was (saved around the scroll region's reset, which homes it), and
  // the shell's prompt goes on the next row.
  switch (changed) {
    case kTerminalTaken: {
      std::string out = caps.scroll_region ? "\x1b" "7\x1b[r\x1b" "8" : "";
      out += Reset(caps);
      if (!caps.fixed_wrap) out += kAutowrapOn;
      return out + std::string(kCursorShown) + "\r\n";
    }
    case kTerminalColoured: return "\x1b[0m\r\n";
    case kTerminalUntouched: break;
  }
  return {};
}
