// The terminal backend. First its output read back by a small terminal
// emulator that knows only the sequences the backend may send; then the real
// programs in tmux, looked at as a user sees them.
#include "shell/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "shell/console.h"
#include "shell/cp437.h"
#include "shell/test_support.h"
#include "shell/tmux_support.h"

namespace {

// ---------------------------------------------------------------------------
// An 80 x 25 terminal that understands the backend's sequences and records
// anything else as a fault. Colours are kept as PC colours.

constexpr uint8_t kNoColour = 0x7F;  // SGR 0: the terminal's own colour

// Feed splits the bytes into glyphs, controls and escape sequences, and passes them to Put, Index,
// Csi and Sgr. Sequences outside the known set land in faults instead of stopping the run, so a
// test sees the first offender along with the damage to the picture.
struct Emulator {
  Cell cells[kRows][kColumns];
  // The cursor counts from 1, as the terminal sequences do, while cells is indexed from 0, so cell
  // accesses subtract 1.
  int x = 1, y = 1;
  uint8_t attr = kNoColour;
  // wrap_pending means that a glyph has filled the last column and the cursor still stands on it.
  // The move to the next row waits for the next glyph.
  bool autowrap = true, wrap_pending = false;
  // The scroll region, both rows included and counted from 1.
  int top = 1, bottom = kRows;
  int saved_x = 1, saved_y = 1;
  int bells = 0;
  std::vector<std::string> faults;

  Emulator() {
    for (auto& row : cells)
      for (Cell& c : row) c = Cell{' ', kNoColour};
  }

  // Moves only the rows of the scroll region. With top 1 and bottom 25, r runs from 1 to 24, rows
  // 2 to 25 move up by one, and the last row is then blanked.
  void ScrollUp() {
    for (int r = top; r < bottom; ++r)
      for (int c = 0; c < kColumns; ++c) cells[r - 1][c] = cells[r][c];
    for (Cell& c : cells[bottom - 1]) c = Cell{' ', kNoColour};
  }
  // Goes down one row and scrolls only at the bottom margin; a cursor below the region stops at
  // the last row. The column stays, so a line feed alone does not return to column 1.
  void Index() {
    wrap_pending = false;
    if (y == bottom) ScrollUp();
    else if (y < kRows) ++y;
  }
  void Put(uint8_t ch) {
    // A wrap left over from the previous glyph is carried out before this one is stored. The 80th
    // glyph of a row leaves x at 80; the 81st first goes to column 1 of the next row, scrolling if
    // need be.
    if (wrap_pending) {
      x = 1;
      Index();
    }
    cells[y - 1][x - 1] = Cell{ch, attr};
    // With autowrap off the cursor stays in the last column and later glyphs overwrite that cell,
    // so the last cell of the screen can be filled without scrolling.
    if (x < kColumns) ++x;
    else if (autowrap) wrap_pending = true;
  }
  // Applies the parameters from left to right on top of the attribute in force, so "5;91" and two
  // separate sequences end in the same state.
  void Sgr(const std::vector<int>& params) {
    // The index is the last digit of the SGR number: 34 gives kPc[4] = 1, blue, and 91 gives
    // kPc[1] + 8 = 12, light red.
    static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI -> PC
    for (int p : params) {
      // kNoColour is a marker and not a PC colour, so its bits must not mix with the blink bit.
      // Blink set on it starts from colour 7, and blink switched off leaves it as it is.
      if (p == 0) attr = kNoColour;
      else if (p == 5) attr = static_cast<uint8_t>((attr == kNoColour ? 7 : attr) | kBlink);
      else if (p == 25) attr = attr == kNoColour ? attr : static_cast<uint8_t>(attr & ~kBlink);
      else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
        int colour = kPc[p % 10] + (p >= 90 ? 8 : 0);
        // A new foreground colour does not end blinking, as in a real terminal. Only SGR 25 or SGR
        // 0 does.
        uint8_t blink = attr != kNoColour ? (attr & kBlink) : 0;
        attr = static_cast<uint8_t>(colour | blink);
      } else {
        faults.push_back("SGR " + std::to_string(p));
      }
    }
  }
  // Takes the text between "ESC [" and the final byte. The private modes are matched whole and
  // first, because std::stoi cannot read their question mark.
  void Csi(const std::string& params, char final) {
    if (params == "?7" && (final == 'l' || final == 'h')) {
      autowrap = final == 'h';
      return;
    }
    if (params == "?25" && final == 'h') return;
    std::vector<int> n;
    std::stringstream ss(params);
    std::string item;
    while (std::getline(ss, item, ';')) n.push_back(item.empty() ? 0 : std::stoi(item));
    // A missing or zero parameter takes its default. "7;14" with H gives row 7, column 14; an
    // empty list gives 1,1.
    auto arg = [&](size_t i, int def) { return i < n.size() && n[i] > 0 ? n[i] : def; };
    // Whatever reaches this point drops a pending wrap, colour changes included.
    wrap_pending = false;
    switch (final) {
      case 'H': y = std::min(arg(0, 1), kRows); x = std::min(arg(1, 1), kColumns); break;
      case 'A': y = std::max(1, y - arg(0, 1)); break;
      case 'B': y = std::min(kRows, y + arg(0, 1)); break;
      case 'C': x = std::min(kColumns, x + arg(0, 1)); break;
      case 'D': x = std::max(1, x - arg(0, 1)); break;
      // Only the clear of the whole screen is expected. The cursor is not moved by it, so the
      // sender has to position it separately.
      case 'J':
        if (params != "2") faults.push_back("ED " + params);
        for (auto& row : cells)
          for (Cell& c : row) c = Cell{' ', kNoColour};
        break;
      // Blanks from the cursor's own column to the end of the row, without moving the cursor.
      case 'K':
        if (!params.empty()) faults.push_back("EL " + params);
        for (int c = x; c <= kColumns; ++c) cells[y - 1][c - 1] = Cell{' ', kNoColour};
        break;
      case 'm': Sgr(n.empty() ? std::vector<int>{0} : n); break;
      // Setting the region also homes the cursor. That is why a sender that resets the region must
      // send its cursor position afterwards and not before.
      case 'r':
        top = arg(0, 1);
        bottom = std::min(arg(1, kRows), kRows);
        x = y = 1;
        break;
      default: faults.push_back("CSI " + params + final);
    }
  }

  // No parser state survives between calls, so each write has to hold whole sequences and whole
  // glyphs. A sequence cut at the end of a write is recorded as a fault.
  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        if (i + 1 >= bytes.size()) {
          faults.push_back("ESC at the end of a write");
          return;
        }
        char next = bytes[++i];
        if (next == 'D') Index();
        else if (next == '7') saved_x = x, saved_y = y;
        else if (next == '8') x = saved_x, y = saved_y;
        else if (next == '[') {
          // Gathers everything up to the final byte, which lies between 0x40 and 0x7E. For "ESC [
          // 5 ; 9 1 m" params becomes "5;91" and i stops on the m.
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
        // Backspace moves without erasing, which is why removing a character takes "\b \b". It
        // stops at column 1 and does not go up a row.
        if (x > 1) --x;
        wrap_pending = false;
      } else if (b == 0x07) {
        ++bells;
      } else if (b < 0x20 || b == 0x7F) {
        faults.push_back("control byte " + std::to_string(b));
      } else {
        // One UTF-8 glyph.
        size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        // The lead byte gives the length, for example 0xE2 means three bytes. Adding len - 1
        // leaves the last step to the loop's own increment.
        std::string glyph = bytes.substr(i, len);
        i += len - 1;
        // Searches the code page backwards from glyph to byte. If several bytes share a glyph the
        // lowest wins, so the byte stored may differ from the one the model holds; Visible evens
        // this out for blanks.
        int byte = -1;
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
  // Both pointers are borrowed and must outlive this object, which the console owns once it is
  // installed.
  EmulatedOutput(Emulator* term, std::vector<std::string>* writes) : term_(term), writes_(writes) {}
  // Keeps the address of the screen so that Sync can use it later, when no change is passed in.
  void Show(const Screen& screen, const ConsoleChange& change) override {
    screen_ = &screen;
    Send(TerminalRender(view_, screen, change));
  }
  void Bell() override { Send("\a"); }
  // Returns at once, so console pauses cost the emulator tests no time.
  void Sleep(int) override {}
  void Finish(const Screen& screen, std::string_view trailer) override {
    Send(TerminalFinish(view_, screen, trailer));
  }
  // What the backend does before a key is read.
  void Sync() {
    // Before the first Show there is no screen to compare with, and nothing is sent.
    if (screen_) Send(TerminalSyncCursor(view_, *screen_));
  }

 private:
  // Every non-empty write is recorded and also fed whole, so a test can check both the exact bytes
  // and the picture they produce.
  void Send(const std::string& bytes) {
    if (bytes.empty()) return;
    writes_->push_back(bytes);
    term_->Feed(bytes);
  }
  Emulator* term_;
  std::vector<std::string>* writes_;
  // The same view goes into render, cursor sync and finish, so one object must serve one emulator
  // for its whole life.
  TerminalView view_;
  const Screen* screen_ = nullptr;
};

// Puts the console on an emulator for the length of a scope. The backends belong to the console as
// a whole, so a second Emulated alive at the same time would take the output away from the first.
struct Emulated {
  Emulator term;
  std::vector<std::string> writes;
  EmulatedOutput* output = nullptr;

  Emulated() {
    auto out = std::make_unique<EmulatedOutput>(&term, &writes);
    // The raw pointer is taken before the move, since out is empty afterwards. The console owns
    // the object; output only gives the tests access to Sync.
    output = out.get();
    ConsoleSetBackends(std::move(out), MakeScriptedInput(""));
  }
  // The destructor body runs before the members are destroyed, so the console is switched over
  // while term and writes, which the old output points to, still exist.
  ~Emulated() { UseTestConsole(); }
  // Returns what was sent since the last call and empties the record. Tests also call it just to
  // discard the bytes of their setup; the emulator's picture is not touched.
  std::string Bytes() {
    std::string all;
    for (const std::string& w : writes) all += w;
    writes.clear();
    return all;
  }
};

// 0x00 and 0xFF look the same as a space on the screen, so they count as equal in comparisons.
uint8_t Visible(uint8_t ch) { return ch == 0x00 || ch == 0xFF ? ' ' : ch; }

// The emulated terminal shows what the model holds: every glyph, and the
// colour of every cell that is not blank.
void ExpectTerminalEqualsModel(const Emulator& term, const std::string& context) {
  const Screen& s = ConsoleScreen();
  // The message is evaluated only when the check fails, so faults[0] is not read from an empty
  // list.
  EXPECT_TRUE(term.faults.empty()) << context << ": " << term.faults[0];
  int differences = 0;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      const Cell& want = s.cells[y][x];
      const Cell& have = term.cells[y][x];
      // The colour of a blank cell cannot be seen, as no background is used, so only glyphs have
      // their attribute compared.
      bool same = Visible(want.ch) == Visible(have.ch) &&
                  (Visible(want.ch) == ' ' || want.attr == have.attr);
      // Reports the first three cells only. A picture shifted by one row could otherwise give up
      // to 2000 failures.
      if (!same && differences++ < 3)
        ADD_FAILURE() << context << ": cell " << x + 1 << "," << y + 1 << " shows "
                      << int(have.ch) << "/" << int(have.attr) << ", model " << int(want.ch) << "/"
                      << int(want.attr);
    }
  }
  // The cursor is compared too, so the caller has to Sync first if the backend may have left it
  // elsewhere.
  EXPECT_EQ(term.x, s.x) << context;
  EXPECT_EQ(term.y, s.y) << context;
}

// Random console operations, the same on every run.
void RandomOperations(Emulated& e, uint32_t seed, int count, bool allow_clear) {
  // The standard fixes the number sequence of mt19937 for a given seed. The plain remainder keeps
  // the picks the same with every library, which the standard distributions do not promise.
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  for (int i = 0; i < count; ++i) {
    switch (pick(10)) {
      case 0:
        // Clearing takes the screen over, so the stream test has to forbid it. The pick is made
        // only when clearing is allowed, so the same seed gives different operations in the two
        // modes.
        if (allow_clear && pick(4) == 0) ClearScreen();
        break;
      // Columns run from 0 to 83 and rows from 0 to 27, so positions just outside the screen are
      // tried as well.
      case 1: MoveCursor(pick(84), pick(28)); break;
      case 2: SetColor(pick(3) == 0 ? 140 : 1 + pick(15)); break;
      case 3: LineEnd(); break;
      case 4: ClearToEndOfLine(); break;
      case 5: WriteChar(static_cast<uint8_t>(pick(256))); break;
      default: {
        std::string text;
        // One text in four is 60 to 179 characters long, enough to cross the right edge and, low
        // on the screen, to scroll. The others have 0 to 11 characters, the empty text included.
        int len = pick(4) == 0 ? 60 + pick(120) : pick(12);
        for (int j = 0; j < len; ++j) {
          // About one character in twenty is an arbitrary byte, control codes included, and
          // another one in twenty is a space. The rest are lower-case letters.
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
    // Stops at the first failing seed, whose number is in the message and is enough to repeat the
    // run.
    if (HasFailure()) break;
  }
}

TEST(TerminalRenderTest, StreamBeforeTheScreenIsTakenEqualsModel) {
  // The emulator starts blank with its cursor at 1,1, as the model does; a
  // stream must keep it equal without any absolute cursor position.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Emulated e;
    RandomOperations(e, seed, 60, false);
    ExpectTerminalEqualsModel(e.term, "seed " + std::to_string(seed));
    std::string all = e.Bytes();
    // Looks at each sequence up to its final letter. Relative moves are allowed; an absolute
    // position would be wrong here, because a real stream starts at a row the program does not
    // know.
    for (size_t at = all.find("\x1b["); at != std::string::npos; at = all.find("\x1b[", at + 1)) {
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
    // These four bytes, bell, backspace, line feed and carriage return, act as controls and are
    // not drawn. The other 252 fill three rows and twelve columns.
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
  // Bit 0 is blue and bit 2 red in PC colours, the reverse of ANSI, so 1 becomes 34 and 4 becomes
  // 31. Blinking is 140 = 128 + 12, and 17 = 16 + 1 blinks as well.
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
    // The first colour after a clear states the blink either way, so colour 12 gives "25;91" and
    // not just "91".
    std::string blink = c.colour >= 16 ? "" : "25;";
    EXPECT_EQ(e.Bytes(), "\x1b[" + blink + c.sgr + "mX") << c.colour;
  }
  // Between colours only what changes is sent.
  Emulated e;
  ClearScreen();
  // Colours 12 and 140 differ only in blink, so 5 or 25 is sent alone. From 12 to 14 only the
  // foreground changes, and 93 is enough.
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
  // pos counts from 1 within the field. With x0 36 and pos 6 the cursor ends at column 41, just
  // behind the five letters of HELLO. The padding to the full width wipes what a longer value left
  // behind.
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

  // Each row starts from the state the one before left, so their order matters. "xHELLO" leaves
  // the cursor at position 7, and five steps left bring it to 2. In the last row one backspace
  // goes from 2 to 1, six glyphs lead to 7, and six steps left return to 1.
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
  // The last row gets no line end, so nothing has scrolled yet and the LineEnd below causes the
  // first scroll.
  for (int i = 1; i <= 25; ++i) Write("row " + std::to_string(i) + (i < 25 ? "\r\n" : ""));
  e.Bytes();
  LineEnd();
  // Taken before Sync, so the expected bytes are those of the line end alone.
  std::string bytes = e.Bytes();
  e.output->Sync();
  ExpectTerminalEqualsModel(e.term, "after scrolling");
  // The literal is split because D is a hexadecimal digit and "\x1bD" would be read as one escape.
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
    // Output without a clear stays a stream, so only the colours need resetting and the trailer
    // follows the text directly.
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
    // Resetting the region homes the cursor, so the position comes after it. Column 14 is the
    // start column 10 plus the four letters of "text".
    EXPECT_EQ(e.Bytes(), "\x1b[0m\x1b[r\x1b[7;14H\x1b[?7h\x1b[?25h" + trailer);
    EXPECT_TRUE(e.term.autowrap);
    EXPECT_EQ(e.term.attr, kNoColour);
    ConsoleFinish(trailer);
    EXPECT_EQ(e.Bytes(), "") << "a second finish does nothing";
  }
}

TEST(TerminalModesTest, RawModeForKeys) {
  termios original = {};
  // ICRNL has to go for Enter to arrive as 0D, and ISTRIP because it would cut the eighth bit from
  // UTF-8 bytes. IUTF8 and BRKINT are set here to show that unrelated flags survive.
  original.c_iflag = IXON | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | IUTF8 | BRKINT;
  original.c_oflag = OPOST | ONLCR;
  original.c_lflag = ECHO | ICANON | IEXTEN | ISIG | ECHOE;
  original.c_cc[VINTR] = 3;
  original.c_cc[VSUSP] = 26;
  original.c_cc[VQUIT] = 28;
  original.c_cc[VERASE] = 127;
  original.c_cc[VMIN] = 0;
  original.c_cc[VTIME] = 5;
  termios raw = RawMode(original);
  EXPECT_EQ(raw.c_iflag, static_cast<tcflag_t>(IUTF8 | BRKINT));
  // Output processing is untouched, so a line feed still brings the carriage return with it.
  EXPECT_EQ(raw.c_oflag, original.c_oflag);
  EXPECT_EQ(raw.c_lflag, static_cast<tcflag_t>(ISIG | ECHOE));
  EXPECT_EQ(raw.c_cc[VINTR], 3);
  EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VERASE], 127);
  // One byte and no timer make a read wait for a key. The 0 and 5 set above would let it return
  // empty after half a second.
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

// ---------------------------------------------------------------------------
// tmux: the real programs on a real terminal.

// The colour and blink in force where `text` first appears (or its last
// appearance), read from a capture with escapes.
struct Look {
  int fg = 39;  // SGR colour, 39 the terminal's own
  bool blink = false;
  bool found = false;
};
// Walks the capture with a running state that each SGR sequence updates, and copies that state
// where the text matches. The text must stand in the capture without an escape inside it. If it is
// missing, found stays false and fg stays 39.
Look LookOf(const std::string& capture, const std::string& text, bool last = false) {
  Look look, result;
  for (size_t i = 0; i < capture.size();) {
    if (capture.compare(i, 2, "\x1b[") == 0) {
      size_t end = capture.find('m', i);
      if (end == std::string::npos) break;
      std::stringstream ss(capture.substr(i + 2, end - i - 2));
      std::string item;
      std::vector<int> params;
      while (std::getline(ss, item, ';')) params.push_back(item.empty() ? 0 : std::stoi(item));
      if (params.empty()) params.push_back(0);
      // Extended colours carry their own numbers: in "38;5;9" the 5 and the 9 are skipped, or the
      // 5 would be taken for blink.
      for (size_t p = 0; p < params.size(); ++p) {
        int v = params[p];
        if (v == 0) look.fg = 39, look.blink = false;
        else if (v == 5) look.blink = true;
        else if (v == 25) look.blink = false;
        else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97) || v == 39) look.fg = v;
        else if (v == 38 || v == 48) p += 2;  // extended colours: not ours
      }
      i = end + 1;
      continue;
    }
    if (capture.compare(i, text.size(), text) == 0) {
      result = look;
      result.found = true;
      if (!last) return result;
    }
    ++i;
  }
  return result;
}

// Takes each sequence to end at the next m. The value 49 is left out of the range because it only
// restores the terminal's own background.
bool SetsBackground(const std::string& capture) {
  for (size_t at = capture.find("\x1b["); at != std::string::npos; at = capture.find("\x1b[", at + 1)) {
    std::stringstream ss(capture.substr(at + 2, capture.find('m', at) - at - 2));
    for (std::string item; std::getline(ss, item, ';');) {
      int v = item.empty() ? 0 : std::atoi(item.c_str());
      if ((v >= 40 && v <= 48) || (v >= 100 && v <= 107)) return true;
    }
  }
  return false;
}

// The capture without the blank rows at its end, as ScreenText gives it.
std::string WithoutTrailingBlankRows(std::string s) {
  while (s.size() >= 2 && s[s.size() - 1] == '\n' && s[s.size() - 2] == '\n') s.pop_back();
  // The loop leaves one line end, so "a\n\n\n" becomes "a\n". A wholly blank screen ends as a
  // single line end and becomes the empty string.
  return s == "\n" ? "" : s;
}

long NowMs() {
  timespec t;
  // The monotonic clock does not jump when the system time is set, so deadlines and measured times
  // hold.
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

bool WaitForFile(const std::string& path, int timeout_ms = 20000) {
  long deadline = NowMs() + timeout_ms;
  while (!PathExists(path)) {
    if (NowMs() > deadline) return false;
    PollPause();
  }
  return true;
}

std::string Chomp(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// A macro and not a function, because GTEST_SKIP returns only from the function it stands in and
// has to leave the test body itself.
#define REQUIRE_TMUX() \
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed"

// A shell in the pane, with a short prompt, in the scratch folder; the probe
// and the program as ./p and ./r.
struct ShellPane {
  // Members are destroyed in reverse order, so the session object goes before the folder its shell
  // runs in.
  ScratchDir dir;
  std::unique_ptr<TmuxSession> tmux;
  ShellPane() {
    if (symlink(ProbePath().c_str(), (dir / "p").c_str()) != 0 ||
        symlink(BinaryPath().c_str(), (dir / "r").c_str()) != 0)
      ADD_FAILURE() << "cannot link the programs into the scratch folder";
    // Started only after the links exist. The emptied environment keeps the user's own shell
    // settings out, so the tests can rely on the exact prompt.
    tmux = std::make_unique<TmuxSession>("env -i PATH=/usr/bin:/bin PS1='prompt$ ' sh -i", dir.Path());
  }
  // Types a command line at the prompt and Enter.
  void Run(const std::string& line) {
    tmux->SendText(line);
    tmux->SendKeys({"Enter"});
  }
};

TEST(TerminalTmuxTest, ProbeScreensEqualTheModel) {
  REQUIRE_TMUX();
  for (const char* mode : {"glyphs", "wrap", "long"}) {
    ScratchDir dir;
    std::string dump = dir / "model.txt";
    TmuxSession tmux(ProbePath() + " " + mode + " " + dump, dir.Path());
    ASSERT_TRUE(tmux.Started());
    ASSERT_TRUE(WaitForFile(dump)) << mode;
    std::string model = ReadFileBytes(dump);
    std::string screen;
    // The program writes the file and the screen separately, so the screen is polled until it
    // matches instead of being read once.
    EXPECT_TRUE(tmux.WaitFor([&](const std::string& s) { return WithoutTrailingBlankRows(s) == model; },
                             &screen))
        << mode << ": the terminal shows\n" << screen << "\nthe model holds\n" << model;
    // The cursor is put where the model has it before a key is read.
    std::string cursor = Chomp(ReadFileBytes(dump + ".cursor"));
    std::string shown;
    // The assignment inside the condition keeps the last position read, which the check below
    // reports if a hundred polls were not enough.
    for (int i = 0; i < 100 && (shown = tmux.Cursor()) != cursor; ++i) PollPause();
    EXPECT_EQ(shown, cursor) << mode;

    if (std::string(mode) == "glyphs") {
      std::string colours = tmux.Capture(true);
      struct {
        const char* text;
        int fg;
      } cases[] = {{"C00", 30}, {"C01", 34}, {"C02", 32}, {"C03", 36}, {"C04", 31}, {"C05", 35},
                   {"C06", 33}, {"C07", 37}, {"C08", 90}, {"C09", 94}, {"C10", 92}, {"C11", 96},
                   {"C12", 91}, {"C13", 95}, {"C14", 93}, {"C15", 97}};
      for (const auto& c : cases) {
        Look look = LookOf(colours, c.text);
        EXPECT_TRUE(look.found) << c.text;
        EXPECT_EQ(look.fg, c.fg) << c.text;
        EXPECT_FALSE(look.blink) << c.text;
      }
      // Both words have the same colour, so this pair shows that blink is switched on for one and
      // off again for the other.
      Look blink = LookOf(colours, "BLINK"), steady = LookOf(colours, "STEADY");
      EXPECT_EQ(blink.fg, 91);
      EXPECT_TRUE(blink.blink);
      EXPECT_EQ(steady.fg, 91);
      EXPECT_FALSE(steady.blink);
      EXPECT_FALSE(SetsBackground(colours));
    }
  }
}

TEST(TerminalTmuxTest, KeysArriveAsDosKeyBytes) {
  REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(ProbePath() + " keys", dir.Path());
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitForText("keys"));
  // Keys sent before raw mode would be echoed and held back until Enter, and the numbered lines
  // would not match.
  ASSERT_TRUE(tmux.WaitForRawMode());
  // Keys without a character of their own give 00 and then a scan code; the others give one byte.
  struct {
    const char* key;  // tmux's name
    const char* bytes;
  } cases[] = {
      {"Left", "00 4B"},   {"Right", "00 4D"}, {"Insert", "00 52"}, {"Delete", "00 53"},
      {"Home", "00 47"},   {"End", "00 4F"},   {"PgDn", "00 51"},   {"PgUp", "00 49"},
      {"Up", "00 48"},     {"Down", "00 50"},  {"F1", "00 3B"},     {"F10", "00 44"},
      {"F12", "00 86"},    {"S-F6", "00 59"},  {"M-q", "00 10"},    {"M-m", "00 32"},
      {"BSpace", "08"},    {"Escape", "1B"},   {"C-z", "1A"},       {"C-\\", "1C"},
      {"Enter", "0D"},     {"Tab", "09"},      {"BTab", "00 0F"},   {"a", "61"},
  };
  // The running number keeps a key from matching the line of an earlier key with the same bytes.
  // The line end in the pattern makes sure that no further byte follows.
  int n = 0;
  for (const auto& c : cases) {
    tmux.SendKeys({c.key});
    std::string line = std::to_string(++n) + ": " + c.bytes + "\n";
    std::string screen;
    ASSERT_TRUE(tmux.WaitForText(line, &screen)) << c.key << " should give " << c.bytes << "\n" << screen;
  }
  // Typed UTF-8 arrives as code page 437.
  tmux.SendText("\xC3\xA9");
  // The two UTF-8 bytes C3 A9 are one letter, e with an acute accent, which is 82 in code page
  // 437.
  ASSERT_TRUE(tmux.WaitForText(std::to_string(++n) + ": 82\n"));
}

TEST(TerminalTmuxTest, CtrlCWhileWaitingForAKeyEndsWith255AndRestoresTheTerminal) {
  REQUIRE_TMUX();
  ShellPane pane;
  ASSERT_TRUE(pane.tmux->Started());
  ASSERT_TRUE(pane.tmux->WaitForText("prompt$"));
  // The modes are saved to b before the program and to a after it, all in one command line, so no
  // new prompt comes in between.
  pane.Run("stty -g >b; ./p keys; echo \"exit=$?\"; stty -g >a");
  // The word "keys" also stands in the typed command line. Asking for it at the very start of the
  // screen waits for the program's own output.
  ASSERT_TRUE(pane.tmux->WaitFor([](const std::string& s) { return s.rfind("keys\n", 0) == 0; }));
  ASSERT_TRUE(pane.tmux->WaitForRawMode());
  pane.tmux->SendKeys({"C-c"});
  std::string screen;
  // The leading line end tells the printed result from the "exit=" inside the echoed command.
  ASSERT_TRUE(pane.tmux->WaitForText("\nexit=", &screen)) << screen;
  ASSERT_TRUE(pane.tmux->WaitForText("prompt$", &screen));
  EXPECT_NE(screen.find("keys\n^C\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("exit=255"), std::string::npos) << screen;
  // This file is written last, after the exit line is already on the screen, so it needs its own
  // wait before the two are compared.
  ASSERT_TRUE(WaitForLineInFile(pane.dir / "a"));
  EXPECT_EQ(ReadFileBytes(pane.dir / "b"), ReadFileBytes(pane.dir / "a"));
}

// The process the pane's shell runs in the foreground.
int ChildOf(int pid) {
  // Linux lists a task's direct children here. The first number is read; if there is none, child
  // stays 0, which the caller must check before sending a signal.
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  int child = 0;
  in >> child;
  return child;
}

TEST(TerminalTmuxTest, FatalSignalRestoresTheTerminal) {
  REQUIRE_TMUX();
  ShellPane pane;
  ASSERT_TRUE(pane.tmux->Started());
  ASSERT_TRUE(pane.tmux->WaitForText("prompt$"));
  // The core size limit of 0 keeps the deliberate crash from leaving a core file.
  pane.Run("ulimit -c 0; stty -g >b; ./p keys; echo \"exit=$?\"; stty -g >a");
  ASSERT_TRUE(pane.tmux->WaitFor([](const std::string& s) { return s.rfind("keys\n", 0) == 0; }));
  ASSERT_TRUE(pane.tmux->WaitForRawMode());
  int probe = ChildOf(pane.tmux->PanePid());
  ASSERT_GT(probe, 0);
  ASSERT_EQ(kill(probe, SIGSEGV), 0);
  std::string screen;
  ASSERT_TRUE(pane.tmux->WaitForText("\nexit=", &screen)) << screen;
  // The shell reports death by a signal as 128 plus its number, and SIGSEGV is 11. The handler
  // must therefore let the signal end the process and not exit normally.
  EXPECT_NE(screen.find("exit=139"), std::string::npos) << screen;
  ASSERT_TRUE(WaitForLineInFile(pane.dir / "a"));
  EXPECT_EQ(ReadFileBytes(pane.dir / "b"), ReadFileBytes(pane.dir / "a"));
  // Attributes were reset: the shell's next line is in the terminal's colour.
  Look after = LookOf(pane.tmux->Capture(true), "exit=139");
  EXPECT_EQ(after.fg, 39);
}

TEST(TerminalTmuxTest, MissingSettingsMessage) {
  REQUIRE_TMUX();
  ShellPane pane;
  ASSERT_TRUE(pane.tmux->Started());
  ASSERT_TRUE(pane.tmux->WaitForText("prompt$"));
  long start = NowMs();
  pane.Run("stty -g >b; ./r; echo \"exit=$?\"; stty -g >a");
  std::string screen;
  // The longer limit leaves room for the beeps and the pause, which pass before the exit line can
  // appear.
  ASSERT_TRUE(pane.tmux->WaitForText("\nexit=", &screen, 60000)) << screen;
  long elapsed = NowMs() - start;
  ASSERT_TRUE(pane.tmux->WaitForText("\nexit=0\nprompt$", &screen)) << screen;
  EXPECT_EQ(screen.rfind("File Not Found: RORORIDO.CFG\n"
                         "Type 'RORORIDO /C' at DOS prompt.\n"
                         "\n"
                         "exit=0\n"
                         "prompt$",
                         0),
            0u)
      << screen;
  // Two half-second beeps and five seconds with the message standing.
  EXPECT_GE(elapsed, 6000);

  std::string colours = pane.tmux->Capture(true);
  Look grey = LookOf(colours, "File Not Found: ");
  Look name = LookOf(colours, "RORORIDO.CFG");
  Look hint = LookOf(colours, "Type 'RORORIDO /C' at DOS prompt.");
  // The last appearance is wanted, since only a prompt printed after the program shows whether the
  // colours were put back.
  Look prompt = LookOf(colours, "prompt$", true);
  EXPECT_EQ(grey.fg, 37);
  EXPECT_FALSE(grey.blink);
  EXPECT_EQ(name.fg, 91);
  EXPECT_TRUE(name.blink);
  EXPECT_EQ(hint.fg, 97);
  EXPECT_FALSE(hint.blink);
  EXPECT_TRUE(prompt.found);
  EXPECT_EQ(prompt.fg, 39) << "the prompt after the program is in the terminal's own colour";
  EXPECT_FALSE(prompt.blink);
  ASSERT_TRUE(WaitForLineInFile(pane.dir / "a"));
  EXPECT_EQ(ReadFileBytes(pane.dir / "b"), ReadFileBytes(pane.dir / "a"));
}

// Before the first key read the terminal still echoes Ctrl-C itself; the
// program's own "^C" must land on it, not after it.
TEST(TerminalTmuxTest, CtrlCBeforeAnyKeyReadShowsOneCaretC) {
  REQUIRE_TMUX();
  ShellPane pane;
  ASSERT_TRUE(pane.tmux->Started());
  ASSERT_TRUE(pane.tmux->WaitForText("prompt$"));
  pane.Run("./r; echo \"exit=$?\"");
  // The file name is not part of the typed command, so seeing it means that the message is on the
  // screen.
  ASSERT_TRUE(pane.tmux->WaitForText("RORORIDO.CFG"));
  pane.tmux->SendKeys({"C-c"});
  std::string screen;
  ASSERT_TRUE(pane.tmux->WaitForText("\nexit=", &screen)) << screen;
  // The text must match from the first cell on, so a doubled "^C" or one on a row of its own fails
  // here.
  EXPECT_EQ(screen.rfind("File Not Found: RORORIDO.CFG^C\nexit=255\n", 0), 0u) << screen;
}

TEST(TerminalTmuxTest, RunErrorAtTheStartAppearsBelowThePrompt) {
  REQUIRE_TMUX();
  ShellPane pane;
  // Settings whose data folder has no LASTON.DAT.
  WriteFileBytes(pane.dir / "RORORIDO.CFG", "DATA\r\nBULL\r\n");
  mkdir((pane.dir / "DATA").c_str(), 0777);
  ASSERT_TRUE(pane.tmux->Started());
  ASSERT_TRUE(pane.tmux->WaitForText("prompt$"));
  pane.Run("echo one; echo two; echo three; echo four");
  // The typed line contains "four" too, but only the finished output has it directly above a new
  // prompt.
  ASSERT_TRUE(pane.tmux->WaitForText("four\nprompt$"));
  pane.Run("./r; echo \"exit=$?\"");
  std::string screen;
  ASSERT_TRUE(pane.tmux->WaitForText("\nexit=", &screen)) << screen;
  // Rows 1-6: the first prompt, its output, the prompt of the run; the
  // message follows on row 7, and nothing was drawn over row 1.
  std::vector<std::string> rows;
  std::stringstream ss(screen);
  for (std::string row; std::getline(ss, row);) rows.push_back(row);
  // Checked first because the lines below read up to rows[6]; the eighth row is the exit line.
  ASSERT_GE(rows.size(), 8u) << screen;
  EXPECT_EQ(rows[0], "prompt$ echo one; echo two; echo three; echo four") << screen;
  EXPECT_EQ(rows[5], "prompt$ ./r; echo \"exit=$?\"") << screen;
  EXPECT_EQ(rows[6].rfind("Runtime error ", 0), 0u) << screen;
  // The number of the error is left open; what matters is that the run does not end with status 0.
  EXPECT_EQ(screen.find("\nexit=0"), std::string::npos) << screen;
}

}  // namespace
