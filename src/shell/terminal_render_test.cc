// The terminal renderer: its output read back by a small terminal emulator
// that knows only the sequences the backend may send, compared with the
// model, and the exact bytes where they matter.
#include "shell/terminal_render.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "shell/console.h"
#include "shell/cp437.h"
#include "shell/test_support.h"

namespace {

// ---------------------------------------------------------------------------
// An 80 x 25 terminal that understands the backend's sequences and records
// anything else as a fault. Colours are kept as PC colours.

constexpr uint8_t kNoColour = 0x7F;  // SGR 0: the terminal's own colour

// Feed is the way in: it splits the bytes into glyphs, controls and escape sequences, and the
// other methods change the cells, the cursor and the modes from there. Coordinates are 1-based as
// in the sequences, so cells are indexed with y - 1 and x - 1. It shares no state with the
// renderer, so a wrong belief in TerminalView shows up as a difference in the cells.
struct Emulator {
  Cell cells[kRows][kColumns];
  int x = 1, y = 1;
  uint8_t attr = kNoColour;
  // wrap_pending models the delayed wrap: a glyph in column 80 leaves the cursor there, and only
  // the next glyph moves it to the following row. With autowrap off it is not set, and further
  // glyphs overwrite column 80.
  bool autowrap = true, wrap_pending = false;
  int top = 1, bottom = kRows;
  int saved_x = 1, saved_y = 1;
  int bells = 0;
  std::vector<std::string> faults;

  Emulator() {
    for (auto& row : cells)
      for (Cell& c : row) c = Cell{' ', kNoColour};
  }

  // Moves only the rows of the scroll region. With rows 1-25, r runs from 1 to 24 and row r takes
  // row r + 1; row 25 is then blanked in the terminal's own colour.
  void ScrollUp() {
    for (int r = top; r < bottom; ++r)
      for (int c = 0; c < kColumns; ++c) cells[r - 1][c] = cells[r][c];
    for (Cell& c : cells[bottom - 1]) c = Cell{' ', kNoColour};
  }
  // Serves both ESC D and LF. The column stays, so a line end needs its CR as well; at the bottom
  // of the region the text scrolls and the cursor stays on its row.
  void Index() {
    wrap_pending = false;
    if (y == bottom) ScrollUp();
    else if (y < kRows) ++y;
  }
  void Put(uint8_t ch) {
    // The delayed wrap is carried out before the glyph is stored. A CR in between cancels it, so
    // the stream's CR LF after a full row goes down one row, not two.
    if (wrap_pending) {
      x = 1;
      Index();
    }
    cells[y - 1][x - 1] = Cell{ch, attr};
    if (x < kColumns) ++x;
    else if (autowrap) wrap_pending = true;
  }
  void Sgr(const std::vector<int>& params) {
    // The table is its own inverse, so it has the same numbers as the renderer's. For example 94
    // gives kPc[4] = 1, plus 8 for the bright half: PC colour 9.
    static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI -> PC
    for (int p : params) {
      if (p == 0) attr = kNoColour;
      else if (p == 5) attr = static_cast<uint8_t>((attr == kNoColour ? 7 : attr) | kBlink);
      else if (p == 25) attr = attr == kNoColour ? attr : static_cast<uint8_t>(attr & ~kBlink);
      else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
        int colour = kPc[p % 10] + (p >= 90 ? 8 : 0);
        // A colour code replaces the colour but keeps the blink bit, as the renderer leaves out
        // the blink code when blink has not changed.
        uint8_t blink = attr != kNoColour ? (attr & kBlink) : 0;
        attr = static_cast<uint8_t>(colour | blink);
      } else {
        faults.push_back("SGR " + std::to_string(p));
      }
    }
  }
  void Csi(const std::string& params, char final) {
    // The private modes are matched as whole strings before the parameters are parsed: std::stoi
    // would throw on the question mark.
    if (params == "?7" && (final == 'l' || final == 'h')) {
      autowrap = final == 'h';
      return;
    }
    if (params == "?25" && final == 'h') return;
    std::vector<int> n;
    std::stringstream ss(params);
    std::string item;
    while (std::getline(ss, item, ';')) n.push_back(item.empty() ? 0 : std::stoi(item));
    // A missing or zero parameter takes the default. CSI H thus goes to 1,1, and 25H, the
    // renderer's short form for column 1, to row 25, column 1.
    auto arg = [&](size_t i, int def) { return i < n.size() && n[i] > 0 ? n[i] : def; };
    wrap_pending = false;
    switch (final) {
      case 'H': y = std::min(arg(0, 1), kRows); x = std::min(arg(1, 1), kColumns); break;
      case 'A': y = std::max(1, y - arg(0, 1)); break;
      case 'B': y = std::min(kRows, y + arg(0, 1)); break;
      case 'C': x = std::min(kColumns, x + arg(0, 1)); break;
      case 'D': x = std::max(1, x - arg(0, 1)); break;
      case 'J':
        if (params != "2") faults.push_back("ED " + params);
        for (auto& row : cells)
          for (Cell& c : row) c = Cell{' ', kNoColour};
        break;
      case 'K':
        if (!params.empty()) faults.push_back("EL " + params);
        for (int c = x; c <= kColumns; ++c) cells[y - 1][c - 1] = Cell{' ', kNoColour};
        break;
      case 'm': Sgr(n.empty() ? std::vector<int>{0} : n); break;
      // Setting the region also homes the cursor, with or without parameters. This is what makes
      // TerminalFinish place the cursor after CSI r, and the signal bytes save and restore it
      // around CSI r.
      case 'r':
        top = arg(0, 1);
        bottom = std::min(arg(1, kRows), kRows);
        x = y = 1;
        break;
      default: faults.push_back("CSI " + params + final);
    }
  }

  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        // Nothing is carried over from one Feed to the next, so each write must hold whole
        // sequences; one cut in two is a fault.
        if (i + 1 >= bytes.size()) {
          faults.push_back("ESC at the end of a write");
          return;
        }
        char next = bytes[++i];
        if (next == 'D') Index();
        else if (next == '7') saved_x = x, saved_y = y;
        else if (next == '8') x = saved_x, y = saved_y;
        else if (next == '[') {
          // Collects up to the final byte, which lies in 40-7E; for ESC [5;91m the parameters are
          // 5;91 and the final byte is m.
          std::string params;
          while (++i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E)) params += bytes[i];
          if (i >= bytes.size()) {
            faults.push_back("unfinished CSI");
            return;
          }
          Csi(params, bytes[i]);
        } else {
          faults.push_back(std::string("ESC ") + next);
        }
      } else if (b == '\r') {
        x = 1;
        wrap_pending = false;
      } else if (b == '\n') {
        Index();
      } else if (b == '\b') {
        if (x > 1) --x;
        wrap_pending = false;
      } else if (b == 0x07) {
        ++bells;
      } else if (b < 0x20 || b == 0x7F) {
        faults.push_back("control byte " + std::to_string(b));
      } else {
        // One UTF-8 glyph.
        size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        std::string glyph = bytes.substr(i, len);
        i += len - 1;
        int byte = -1;
        // The search stops at the lowest byte with this glyph. Bytes that share a glyph cannot be
        // told apart here, which is why the comparison with the model folds blanks through
        // Visible.
        for (int c = 0; c < 256 && byte < 0; ++c)
          if (Cp437Glyph(static_cast<uint8_t>(c)) == glyph) byte = c;
        if (byte < 0) faults.push_back("not a glyph: " + glyph);
        else Put(static_cast<uint8_t>(byte));
      }
    }
  }
};

// The console's operations shown through TerminalRender into an emulator.
class EmulatedOutput : public ConsoleOutput {
 public:
  EmulatedOutput(Emulator* term, std::vector<std::string>* writes) : term_(term), writes_(writes) {}
  void Show(const Screen& screen, const ConsoleChange& change) override {
    screen_ = &screen;
    Send(TerminalRender(view_, screen, change));
  }
  void Bell() override { Send("\a"); }
  void Sleep(int) override {}
  void Finish(const Screen& screen, std::string_view trailer) override {
    Send(TerminalFinish(view_, screen, trailer));
  }
  // What the backend does before a key is read.
  void Sync() {
    // Before the first Show there is no screen to take a cursor from, so nothing is sent.
    if (screen_) Send(TerminalSyncCursor(view_, *screen_));
  }
  const TerminalView& View() const { return view_; }

 private:
  void Send(const std::string& bytes) {
    if (bytes.empty()) return;
    writes_->push_back(bytes);
    term_->Feed(bytes);
  }
  Emulator* term_;
  std::vector<std::string>* writes_;
  TerminalView view_;
  const Screen* screen_ = nullptr;
};

// Keeps the terminal and the list of writes, while the console owns the backend that points to
// both. The object must therefore stay where it was built.
struct Emulated {
  Emulator term;
  std::vector<std::string> writes;
  EmulatedOutput* output = nullptr;

  Emulated() {
    auto out = std::make_unique<EmulatedOutput>(&term, &writes);
    output = out.get();
    ConsoleSetBackends(std::move(out), MakeScriptedInput(""));
  }
  // The destructor's body runs before term and writes are destroyed, so bytes the backend still
  // sends here reach live objects.
  ~Emulated() { UseTestConsole(); }
  // Returns what was sent since the last call and forgets it. Tests call it and drop the result to
  // leave their setup out of the next comparison.
  std::string Bytes() {
    std::string all;
    for (const std::string& w : writes) all += w;
    writes.clear();
    return all;
  }
};

uint8_t Visible(uint8_t ch) { return ch == 0x00 || ch == 0xFF ? ' ' : ch; }

// The emulated terminal shows what the model holds: every glyph, and the
// colour of every cell that is not blank.
void ExpectTerminalEqualsModel(const Emulator& term, const std::string& context) {
  const Screen& s = ConsoleScreen();
  // The message is evaluated only when the check fails, and then faults has a first element.
  EXPECT_TRUE(term.faults.empty()) << context << ": " << term.faults[0];
  int differences = 0;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      const Cell& want = s.cells[y][x];
      const Cell& have = term.cells[y][x];
      bool same = Visible(want.ch) == Visible(have.ch) &&
                  (Visible(want.ch) == ' ' || want.attr == have.attr);
      // Reports at most three cells per comparison, so that one shifted row does not flood the
      // log.
      if (!same && differences++ < 3)
        ADD_FAILURE() << context << ": cell " << x + 1 << "," << y + 1 << " shows "
                      << int(have.ch) << "/" << int(have.attr) << ", model " << int(want.ch) << "/"
                      << int(want.attr);
    }
  }
  // Rendering leaves the cursor where the text ended, so callers must Sync before this comparison.
  EXPECT_EQ(term.x, s.x) << context;
  EXPECT_EQ(term.y, s.y) << context;
}

// Random console operations, the same on every run.
void RandomOperations(Emulated& e, uint32_t seed, int count, bool allow_clear) {
  std::mt19937 rng(seed);
  // The standard fixes the numbers mt19937 gives but not those of its distributions; the plain
  // remainder keeps a seed's operations the same on every library.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  for (int i = 0; i < count; ++i) {
    switch (pick(10)) {
      case 0:
        // Without allow_clear the second pick is not drawn, so the same seed then gives another
        // sequence of operations.
        if (allow_clear && pick(4) == 0) ClearScreen();
        break;
      // Columns 0-83 and rows 0-27 include positions just outside the 80 x 25 screen on each side.
      case 1: MoveCursor(pick(84), pick(28)); break;
      case 2: SetColor(pick(3) == 0 ? 140 : 1 + pick(15)); break;
      case 3: LineEnd(); break;
      case 4: ClearToEndOfLine(); break;
      case 5: WriteChar(static_cast<uint8_t>(pick(256))); break;
      default: {
        std::string text;
        // One text in four has 60-179 characters and can run over one or more row ends; the others
        // have 0-11, the empty text included.
        int len = pick(4) == 0 ? 60 + pick(120) : pick(12);
        for (int j = 0; j < len; ++j) {
          int kind = pick(20);
          text += kind == 0 ? static_cast<char>(pick(256)) : kind == 1 ? ' ' : static_cast<char>('a' + pick(26));
        }
        if (pick(3) == 0) WriteLine(text);
        else Write(text);
      }
    }
  }
  e.output->Sync();
}

TEST(TerminalRenderTest, TakenScreenEqualsModelAfterRandomOperations) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Emulated e;
    ClearScreen();
    RandomOperations(e, seed, 300, true);
    ExpectTerminalEqualsModel(e.term, "seed " + std::to_string(seed));
    EXPECT_FALSE(e.term.autowrap) << "autowrap stays off while the screen is taken";
    if (HasFailure()) break;
  }
}

TEST(TerminalRenderTest, StreamBeforeTheScreenIsTakenEqualsModel) {
  // The emulator starts blank with its cursor at 1,1, as the model does; a
  // stream must keep it equal without any absolute cursor position.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Emulated e;
    // A clear would take the screen and end the stream, so none is allowed here.
    RandomOperations(e, seed, 60, false);
    ExpectTerminalEqualsModel(e.term, "seed " + std::to_string(seed));
    std::string all = e.Bytes();
    for (size_t at = all.find("\x1b["); at != std::string::npos; at = all.find("\x1b[", at + 1)) {
      // Parameters are digits and semicolons, so the first of these letters after the bracket is
      // the sequence's final byte.
      size_t end = all.find_first_of("ABCDHJKmr", at + 2);
      ASSERT_NE(end, std::string::npos);
      EXPECT_NE(all[end], 'H') << "seed " << seed << ": absolute cursor position in a stream";
      EXPECT_NE(all[end], 'r') << "seed " << seed << ": scroll region in a stream";
    }
    EXPECT_TRUE(e.term.autowrap);
    if (HasFailure()) break;
  }
}

TEST(TerminalRenderTest, EveryByteShowsAsItsGlyph) {
  Emulated e;
  ClearScreen();
  for (int b = 0; b < 256; ++b) {
    // These four act as BEL, BS, LF and CR; the others, ESC included, must come out as glyphs.
    if (b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D) continue;
    WriteChar(static_cast<uint8_t>(b));
  }
  e.output->Sync();
  ExpectTerminalEqualsModel(e.term, "all bytes");
  EXPECT_EQ(e.term.bells, 0);
  Write("\x07");
  EXPECT_EQ(e.term.bells, 1);
}

TEST(TerminalRenderTest, ColoursInAnsiOrderWithoutBackground) {
  struct {
    int colour;
    const char* sgr;
  } cases[] = {
      {0, "30"}, {1, "34"}, {2, "32"}, {3, "36"}, {4, "31"}, {5, "35"}, {6, "33"}, {7, "37"},
      {8, "90"}, {9, "94"}, {10, "92"}, {11, "96"}, {12, "91"}, {13, "95"}, {14, "93"}, {15, "97"},
      {140, "5;91"}, {16 + 1, "5;34"},
  };
  for (const auto& c : cases) {
    Emulated e;
    ClearScreen();
    e.Bytes();
    SetColor(c.colour);
    Write("X");
    // In a fresh view no colour is known (attr is -1), so blink is stated either way: colour 12
    // gives 25;91 and colour 140, which is 12 with blink, gives 5;91.
    std::string blink = c.colour >= 16 ? "" : "25;";
    EXPECT_EQ(e.Bytes(), "\x1b[" + blink + c.sgr + "mX") << c.colour;
  }
  // Between colours only what changes is sent.
  Emulated e;
  ClearScreen();
  SetColor(12);
  Write("a");
  e.Bytes();
  SetColor(140);
  Write("b");
  EXPECT_EQ(e.Bytes(), "\x1b[5mb");
  SetColor(12);
  Write("c");
  EXPECT_EQ(e.Bytes(), "\x1b[25mc");
  SetColor(14);
  Write("d");
  EXPECT_EQ(e.Bytes(), "\x1b[93md");
}

// The field editor's redraw after a key: the field from its start, one
// character at a time, then the cursor to its place.
void RedrawField(int x0, int y0, const std::string& value, int width, int pos) {
  MoveCursor(x0, y0);
  for (int i = 0; i < width; ++i) WriteChar(i < static_cast<int>(value.size()) ? value[i] : ' ');
  MoveCursor(x0 + pos - 1, y0);
}

TEST(TerminalRenderTest, KeystrokeInAFieldSendsLittleMoreThanTheChange) {
  Emulated e;
  ClearScreen();
  SetColor(14);
  RedrawField(36, 4, "HELLO", 40, 6);
  e.output->Sync();
  ExpectTerminalEqualsModel(e.term, "first draw");
  e.Bytes();

  struct {
    const char* what;
    std::string value;
    int pos;
    std::string bytes;
  } keys[] = {
      {"typed at the end", "HELLOX", 7, "X"},
      {"Backspace at the end", "HELLO", 6, "\b \b"},
      {"Left", "HELLO", 5, "\b"},
      {"Home", "HELLO", 1, "\x1b[4D"},
      {"typed at the start in insert mode", "xHELLO", 2, "xHELLO\x1b[5D"},
      {"Backspace after the first", "HELLO", 1, "\bHELLO \x1b[6D"},
  };
  for (const auto& k : keys) {
    RedrawField(36, 4, k.value, 40, k.pos);
    e.output->Sync();
    std::string bytes = e.Bytes();
    ExpectTerminalEqualsModel(e.term, k.what);
    EXPECT_EQ(bytes, k.bytes) << k.what;
  }
}

TEST(TerminalRenderTest, ScrollingMovesTheRowsInsteadOfRedrawingThem) {
  Emulated e;
  ClearScreen();
  // The last row gets no line end, so nothing has scrolled yet and the cursor stands after the
  // text on row 25.
  for (int i = 1; i <= 25; ++i) Write("row " + std::to_string(i) + (i < 25 ? "\r\n" : ""));
  e.Bytes();
  LineEnd();
  std::string bytes = e.Bytes();
  e.output->Sync();
  ExpectTerminalEqualsModel(e.term, "after scrolling");
  // CR is the shortest move to column 1, and ESC D scrolls; the new bottom row is blank in both,
  // so no cell is sent. The literal is split because D is a hex digit and would be read as part of
  // the escape.
  EXPECT_EQ(bytes, "\r\x1b" "D");
  EXPECT_EQ(e.term.top, 1);
  EXPECT_EQ(e.term.bottom, 25);
}

TEST(TerminalRenderTest, FinishRestoresAndWritesTheTrailer) {
  const std::string trailer = "Runtime error 002 at 0001:0002.\r\n";
  {
    // Nothing shown yet: the trailer alone, at the terminal's own cursor.
    Emulated e;
    ConsoleFinish(trailer);
    EXPECT_EQ(e.Bytes(), trailer);
  }
  {
    Emulated e;
    SetColor(12);
    Write("abc");
    e.Bytes();
    ConsoleFinish(trailer);
    EXPECT_EQ(e.Bytes(), "\x1b[0m" + trailer);
  }
  {
    Emulated e;
    ClearScreen();
    MoveCursor(10, 7);
    Write("text");
    e.Bytes();
    ConsoleFinish(trailer);
    // Four letters from column 10 leave the cursor at column 14 of row 7. The trailer comes last,
    // in the terminal's own colour.
    EXPECT_EQ(e.Bytes(), "\x1b[0m\x1b[r\x1b[7;14H\x1b[?7h\x1b[?25h" + trailer);
    EXPECT_TRUE(e.term.autowrap);
    EXPECT_EQ(e.term.attr, kNoColour);
    // Neither this backend nor TerminalFinish guards against a second call, and the trailer would
    // be written again; the empty result depends on ConsoleFinish not passing it on.
    ConsoleFinish(trailer);
    EXPECT_EQ(e.Bytes(), "") << "a second finish does nothing";
  }
}

// A fatal signal cannot read the model: its bytes undo what the view has
// changed, and the shell goes on at column 1 of the next row.
TEST(TerminalRenderTest, SignalRestoreUndoesWhatTheTerminalWasChangedIn) {
  struct {
    const char* what;
    bool write, take;
    TerminalChanged changed;
  } cases[] = {
      {"nothing written", false, false, kTerminalUntouched},
      {"text in a stream sets its colour", true, false, kTerminalColoured},
      {"screen taken", true, true, kTerminalTaken},
  };
  for (const auto& c : cases) {
    Emulated e;
    if (c.take) ClearScreen();
    // Setting a colour alone sends nothing: it reaches the terminal with the first glyph, so the
    // case without text stays untouched.
    SetColor(140);
    if (c.write) Write("text");
    e.output->Sync();
    EXPECT_EQ(TerminalChangedBy(e.output->View()), c.changed) << c.what;
    int y = e.term.y;
    std::string_view restore = TerminalSignalRestore(c.changed);
    EXPECT_EQ(restore.empty(), c.changed == kTerminalUntouched) << c.what;
    e.term.Feed(std::string(restore));
    EXPECT_TRUE(e.term.faults.empty()) << c.what;
    EXPECT_TRUE(e.term.autowrap) << c.what;
    EXPECT_EQ(e.term.top, 1) << c.what;
    EXPECT_EQ(e.term.bottom, kRows) << c.what;
    EXPECT_EQ(e.term.attr, kNoColour) << c.what;
    if (!restore.empty()) {
      EXPECT_EQ(e.term.x, 1) << c.what;
      // From the bottom row the final LF scrolls instead of moving down, hence the limit at kRows.
      EXPECT_EQ(e.term.y, std::min(y + 1, kRows)) << c.what;
    }
  }
}

}  // namespace
