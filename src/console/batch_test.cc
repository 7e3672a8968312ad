// Batches of the terminal renderer: after every batch the strict terminal
// shows the model, whatever was gathered, whatever happened to the terminal
// behind the program's back before a repair, and with the fewest bytes where
// the choice is plain.
#include "console/render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/console.h"
#include "testing/support.h"
#include "testing/terminal_emulator.h"

namespace {

// What may happen between two batches besides the program's own output.
enum Mishap {
  kNone,
  kRepaintAsked,    // a resize: nothing changed, but a repaint is asked for
  kEchoedEnter,     // the terminal echoed Enter (CR LF) where its cursor was
  kEchoedAtBottom,  // ... on the last row: the real screen scrolled
  kScribbled,       // something wrote into the terminal: text anywhere
  kCursorMoved,     // an echo moved the cursor, which the batch must not trust
  kStopped,         // stopped and continued in the foreground
};

// Does to the emulated terminal what the mishap does, and tells the view
// what the backend would know of it.
void Befall(Emulated& e, Mishap mishap, std::mt19937& rng) {
  TerminalView& view = e.output->View();
  switch (mishap) {
    case kNone:
      return;
    case kRepaintAsked:
      break;
    case kEchoedEnter:
      e.term.Feed("\r\n");
      break;
    case kEchoedAtBottom:
      e.term.Feed("\x1b[25;9H\r\n");
      break;
    case kScribbled:
      e.term.Feed("\x1b[" + std::to_string(1 + rng() % 25) + ";" + std::to_string(1 + rng() % 70) +
                  (e.term.rules.colours ? "H\x1b[94mscribble" : "Hscribble"));
      break;
    case kCursorMoved:
      e.term.Feed("\x1b[" + std::to_string(1 + rng() % 25) + ";" + std::to_string(1 + rng() % 80) +
                  "H");
      view.echoes = true;
      return;
    case kStopped:
      e.term.Feed(TerminalSuspend(view, ConsoleScreen()));
      EXPECT_TRUE(e.term.autowrap);
      EXPECT_EQ(e.term.bottom, kRows);
      e.term.Feed("\r\n[1]+ Stopped\r\nprompt$ fg\r\n");
      break;
  }
  if (view.taken) view.repaint = true;
}

// Random console operations with a batch now and then, the same on every run.
void RandomBatches(Emulated& e, uint32_t seed, int count) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  for (int i = 0; i < count; ++i) {
    switch (pick(12)) {
      case 0:
        if (pick(3) == 0) ClearScreen();
        break;
      case 1: MoveCursor(1 + pick(80), 1 + pick(25)); break;
      case 2: SetColor(pick(3) == 0 ? 140 : 1 + pick(15)); break;
      case 3: LineEnd(); break;
      case 4: ClearToEndOfLine(); break;
      case 5: {
        e.output->Sync();
        ExpectTerminalEqualsModel(e.term, "operation " + std::to_string(i));
        Befall(e, static_cast<Mishap>(pick(7)), rng);
        break;
      }
      default: {
        std::string text;
        int len = pick(5) == 0 ? 40 + pick(160) : pick(12);
        for (int j = 0; j < len; ++j)
          text += pick(8) == 0 ? ' ' : static_cast<char>('a' + pick(26));
        if (pick(3) == 0) WriteLine(text);
        else Write(text);
      }
    }
    if (testing::Test::HasFailure()) return;
  }
  e.output->Sync();
}

TEST(TerminalBatchTest, EveryBatchShowsTheModelAfterWhateverBefellTheTerminal) {
  for (const TerminalKind& kind : TerminalKinds()) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
      Emulated e(kind);
      ClearScreen();
      RandomBatches(e, seed, 400);
      std::string context = std::string(kind.name) + ", seed " + std::to_string(seed);
      ExpectTerminalEqualsModel(e.term, context);
      EXPECT_EQ(e.term.autowrap, kind.rules.fixed_wrap) << context;
      EXPECT_EQ(e.term.top, 1) << context;
      EXPECT_EQ(e.term.bottom, kRows) << context;
      if (HasFailure()) return;
    }
  }
}

// A screen of the editor's kind: a label and a value on rows 4 to 17.
void DrawItems(const std::string& value_c) {
  ClearScreen();
  SetColor(10);
  WriteLine("Settings");
  LineEnd();
  LineEnd();
  for (char item = 'A'; item <= 'N'; ++item) {
    std::string label = std::string(1, item) + ". A setting of some kind";
    label.resize(33, ' ');
    SetColor(14);
    Write(label + ": ");
    SetColor(12);
    WriteLine(item == 'C' ? value_c : std::string("VALUE-") + item);
  }
  SetColor(7);
  Write("Command Selection: ");
}

TEST(TerminalBatchTest, AScreenDrawnAgainWithOneValueChangedSendsThatValue) {
  // The terminal's colour is 7 after "Command Selection: ", or the last
  // value's 12. A new pass starts from an absolute position.
  struct {
    const char* value;
    const char* bytes;
  } cases[] = {
      {"14", "\x1b[18;20H"},
      {"12", "\x1b[6;37H\x1b[91m2\x1b[18;20H"},
      {"1", "\x1b[6;37H \x1b[18;20H"},
      {"123", "\x1b[6;37H\x1b[91m23\x1b[18;20H"},
      {"", "\x1b[6;36H  \x1b[18;20H"},
  };
  for (const auto& c : cases) {
    Emulated e;
    DrawItems("14");
    e.Bytes();
    DrawItems(c.value);
    EXPECT_EQ(e.Bytes(), c.bytes) << c.value;
    ExpectTerminalEqualsModel(e.term, c.value);
  }
}

// A screen shown, then another one after a ClearScreen: an erase to the end
// of a row, or a whole clear, where either is shorter than the blanks.
TEST(TerminalBatchTest, AShorterScreenIsErasedOrClearedWhereThatIsShorter) {
  struct {
    const char* what;
    void (*shown)();
    void (*next)();
    const char* bytes;
  } cases[] = {
      {"a row that got shorter", [] { Write(std::string(70, 'x')); }, [] { Write("ab"); },
       "\x1b[Hab\x1b[K"},
      {"a full screen mostly emptied",
       [] {
         for (int row = 1; row <= kRows; ++row) {
           MoveCursor(1, row);
           Write(std::string(60, static_cast<char>('a' + row % 26)));
         }
       },
       [] {
         MoveCursor(5, 3);
         Write("left");
       },
       "\x1b[H\x1b[2J\x1b[3;5Hleft"},
  };
  for (const auto& c : cases) {
    Emulated e;
    ClearScreen();
    c.shown();
    e.Bytes();
    ClearScreen();
    c.next();
    EXPECT_EQ(e.Bytes(), c.bytes) << c.what;
    ExpectTerminalEqualsModel(e.term, c.what);
  }
}

TEST(TerminalBatchTest, ARepaintTakesTheScreenAgainAndDrawsEveryCell) {
  Emulated e;
  ClearScreen();
  SetColor(12);
  MoveCursor(3, 2);
  Write("red");
  e.Bytes();
  // Stopped: the terminal gets its own modes back.
  std::string stop = TerminalSuspend(e.output->View(), ConsoleScreen());
  EXPECT_EQ(stop, "\x1b[0m\x1b[r\x1b[2;6H\x1b[?7h\x1b[?25h");
  e.term.Feed(stop);
  e.term.Feed("\r\nprompt$ fg\r\n");
  EXPECT_EQ(TerminalChangedBy(e.output->View()), kTerminalUntouched);
  e.output->View().repaint = true;
  EXPECT_EQ(e.Bytes(), "\x1b[?7l\x1b[1;25r\x1b[0;40m\x1b[H\x1b[2J\x1b[2;3H\x1b[25;91mred");
  ExpectTerminalEqualsModel(e.term, "repainted");
  EXPECT_EQ(TerminalChangedBy(e.output->View()), kTerminalTaken);
  // Continued in the background: the modes come back, nothing is cleared.
  e.term.Feed(TerminalSuspend(e.output->View(), ConsoleScreen()));
  Write("!");
  EXPECT_EQ(e.Bytes(), "\x1b[?7l\x1b[1;25r\x1b[40m\x1b[2;6H\x1b[25;91m!");
  EXPECT_FALSE(e.term.autowrap);
}

TEST(TerminalBatchTest, NothingIsSentWhenTheTerminalShowsItAll) {
  Emulated e;
  ClearScreen();
  Write("text");
  e.Bytes();
  MoveCursor(5, 1);
  EXPECT_EQ(e.Bytes(), "");
  MoveCursor(1, 1);
  EXPECT_EQ(e.Bytes(), "\r");
  // Where the terminal echoes keys, its cursor may have moved at any time.
  e.output->View().echoes = true;
  EXPECT_EQ(e.Bytes(), "\x1b[H");
  MoveCursor(5, 1);
  EXPECT_EQ(e.Bytes(), "\x1b[1;5H");
}

// A field's keys are drawn relative to where the terminal's cursor should
// be; a message moves it behind the program's back. The menu's next pass
// draws the value in its own row again, and a repaint (Ctrl-L) the rest.
TEST(TerminalBatchTest, ANewMenuPassDrawsWhatRelativeBatchesDrewInItsPlace) {
  for (const TerminalKind& kind : TerminalKinds()) {
    SCOPED_TRACE(kind.name);
    Emulated e(kind);
    DrawItems("14");
    e.Bytes();
    MoveCursor(36, 6);
    SetColor(12);
    Write("7");
    e.Bytes();
    e.term.Feed("\x1b[10;1H");  // the message's own cursor move
    Write("0");
    e.Bytes();
    DrawItems("70");
    std::string pass = e.Bytes();
    EXPECT_EQ(pass.substr(0, 7), "\x1b[6;36H") << "placed absolutely";
    EXPECT_EQ(e.term.cells[5][35].ch, '7');
    EXPECT_EQ(e.term.cells[5][36].ch, '0');
    EXPECT_EQ(e.term.x, 20);
    EXPECT_EQ(e.term.y, 18);
    RedrawScreen();
    e.Bytes();
    ExpectTerminalEqualsModel(e.term, "after the repaint");
  }
}

TEST(TerminalBatchTest, ATooSmallScreenShowsTheNoticeAloneAndIsDrawnWholeAfter) {
  for (const TerminalKind& kind : TerminalKinds()) {
    SCOPED_TRACE(kind.name);
    Emulated e(kind);
    DrawItems("14");
    e.Bytes();
    TerminalView& view = e.output->View();
    std::string notice = TerminalNotice(view, "needs a terminal of 80x25 or more; this one is 60x20");
    const std::string reset = kind.rules.sgr ? "\x1b[0m" : "";
    EXPECT_EQ(notice, reset + "\x1b[H\x1b[2Jneeds a terminal of 80x25 or more; this one is 60x20");
    e.term.Feed(notice);
    // Grown again: every cell drawn anew.
    e.Bytes();
    ExpectTerminalEqualsModel(e.term, "grown");
    // Ended while small: the modes back and a fresh row below the notice.
    view.small = true;
    std::string end = TerminalFinish(view, ConsoleScreen(), {});
    EXPECT_EQ(end, reset + (kind.rules.region ? "\x1b[r" : "") + (kind.rules.fixed_wrap ? "" : "\x1b[?7h") +
                       "\x1b[?25h\r\n");
  }
}

}  // namespace
