// The terminal renderer: its output read back by a small terminal emulator
// that knows only the sequences the backend may send, compared with the
// model, and the exact bytes where they matter.
#include "console/render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "testing/support.h"
#include "testing/terminal_emulator.h"

namespace {

// Random console operations, the same on every run.
void RandomOperations(Emulated& e, uint32_t seed, int count, bool allow_clear) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  for (int i = 0; i < count; ++i) {
    switch (pick(10)) {
      case 0:
        if (allow_clear && pick(4) == 0) ClearScreen();
        break;
      case 1: MoveCursor(pick(84), pick(28)); break;
      case 2: SetColor(pick(3) == 0 ? 140 : 1 + pick(15)); break;
      case 3: LineEnd(); break;
      case 4: ClearToEndOfLine(); break;
      case 5: WriteChar(static_cast<uint8_t>(pick(256))); break;
      default: {
        std::string text;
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
  for (const TerminalKind& kind : TerminalKinds()) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      Emulated e(kind);
      ClearScreen();
      RandomOperations(e, seed, 300, true);
      ExpectTerminalEqualsModel(e.term, std::string(kind.name) + ", seed " + std::to_string(seed));
      EXPECT_EQ(e.term.autowrap, kind.rules.fixed_wrap) << "autowrap stays off while the screen is taken";
      if (HasFailure()) return;
    }
  }
}

TEST(TerminalRenderTest, StreamBeforeTheScreenIsTakenEqualsModel) {
  // The emulator starts blank with its cursor at 1,1, as the model does; a
  // stream must keep it equal without any absolute cursor position.
  for (const TerminalKind& kind : TerminalKinds()) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      Emulated e(kind);
      RandomOperations(e, seed, 60, false);
      ExpectTerminalEqualsModel(e.term, std::string(kind.name) + ", seed " + std::to_string(seed));
      std::string all = e.Bytes();
      for (size_t at = all.find("\x1b["); at != std::string::npos; at = all.find("\x1b[", at + 1)) {
        size_t end = at + 2;
        while (end < all.size() && (all[end] < 0x40 || all[end] > 0x7E)) ++end;
        ASSERT_LT(end, all.size());
        EXPECT_NE(all[end], 'H') << "seed " << seed << ": absolute cursor position in a stream";
        EXPECT_NE(all[end], 'r') << "seed " << seed << ": scroll region in a stream";
      }
      EXPECT_TRUE(e.term.autowrap);
      if (HasFailure()) return;
    }
  }
}

TEST(TerminalRenderTest, EveryByteShowsAsItsGlyph) {
  Emulated e;
  ClearScreen();
  for (int b = 0; b < 256; ++b) {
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
  for (int i = 1; i <= 25; ++i) Write("row " + std::to_string(i) + (i < 25 ? "\r\n" : ""));
  e.Bytes();
  LineEnd();
  std::string bytes = e.Bytes();
  e.output->Sync();
  ExpectTerminalEqualsModel(e.term, "after scrolling");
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
    EXPECT_EQ(e.Bytes(), "\x1b[0m\x1b[r\x1b[7;14H\x1b[?7h\x1b[?25h" + trailer);
    EXPECT_TRUE(e.term.autowrap);
    EXPECT_EQ(e.term.attr, kNoColour);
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
  for (const TerminalKind& kind : TerminalKinds()) {
    for (const auto& c : cases) {
      std::string what = kind.name + ": " + c.what;
      Emulated e(kind);
      if (c.take) ClearScreen();
      SetColor(140);
      if (c.write) Write("text");
      e.output->Sync();
      TerminalChanged changed = TerminalChangedBy(e.output->View());
      // Without colours a stream sets none.
      EXPECT_EQ(changed, kind.caps.colours || c.take ? c.changed : kTerminalUntouched) << what;
      int y = e.term.y;
      std::string restore = TerminalSignalRestore(changed, kind.caps);
      EXPECT_EQ(restore.empty(), changed == kTerminalUntouched) << what;
      EXPECT_LE(restore.size(), 64u) << what;
      e.term.Feed(restore);
      EXPECT_TRUE(e.term.faults.empty()) << what << ": " << e.term.faults[0];
      EXPECT_TRUE(e.term.autowrap) << what;
      EXPECT_EQ(e.term.top, 1) << what;
      EXPECT_EQ(e.term.bottom, kRows) << what;
      EXPECT_EQ(e.term.attr, kNoColour) << what;
      if (!restore.empty()) {
        EXPECT_EQ(e.term.x, 1) << what;
        EXPECT_EQ(e.term.y, std::min(y + 1, kRows)) << what;
      }
    }
  }
}

}  // namespace
