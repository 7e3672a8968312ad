// The screen model: wrapping, scrolling, moves off the screen, the acting
// bytes, colours, and Break from the end of the keys.
#include "console/console.h"

#include <gtest/gtest.h>

#include "testing/support.h"

namespace {

TEST(ConsoleTest, ByteInColumn80WrapsToNextRow) {
  UseTestConsole();
  ClearScreen();
  Write(std::string(79, 'a'));
  EXPECT_EQ(CursorX(), 80);
  Write("b");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 2);
  EXPECT_EQ(TrimmedRow(1), std::string(79, 'a') + "b");
  Write("c");
  EXPECT_EQ(TrimmedRow(2), "c");
}

TEST(ConsoleTest, PassingTheBottomRowScrollsUpOne) {
  UseTestConsole();
  ClearScreen();
  for (int i = 1; i <= 25; ++i) WriteLine("row " + std::to_string(i));
  // The 25th line end scrolled: row 1 is gone, the cursor is on row 25.
  EXPECT_EQ(TrimmedRow(1), "row 2");
  EXPECT_EQ(TrimmedRow(24), "row 25");
  EXPECT_EQ(TrimmedRow(25), "");
  EXPECT_EQ(CursorY(), 25);
  MoveCursor(80, 25);
  Write("z");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 25);
  EXPECT_EQ(TrimmedRow(24), std::string(79, ' ') + "z");
  EXPECT_EQ(TrimmedRow(23), "row 25");
  EXPECT_EQ(TrimmedRow(1), "row 3");
}

TEST(ConsoleTest, MovesOffTheScreenAreIgnored) {
  UseTestConsole();
  ClearScreen();
  MoveCursor(10, 5);
  for (auto [x, y] : {std::pair{81, 1}, {1, 26}, {0, 3}, {3, 0}, {-1, -1}}) {
    MoveCursor(x, y);
    EXPECT_EQ(CursorX(), 10);
    EXPECT_EQ(CursorY(), 5);
  }
  MoveCursor(80, 25);
  EXPECT_EQ(CursorX(), 80);
  EXPECT_EQ(CursorY(), 25);
}

TEST(ConsoleTest, ControlBytesActAndOthersShowAsGlyphs) {
  UseTestConsole();
  ClearScreen();
  Write("ab\x08X");  // back one column, overwrite
  EXPECT_EQ(TrimmedRow(1), "aX");
  Write("\x08\x08\x08\x08Y");  // not past column 1
  EXPECT_EQ(TrimmedRow(1), "YX");
  Write("\x0A" "c");  // next row, same column
  EXPECT_EQ(TrimmedRow(2), " c");
  Write("\x0D" "d");  // column 1
  EXPECT_EQ(TrimmedRow(2), "dc");
  Write("\x07");  // bell: no cell
  Write(std::string("\x01\x1A\x1B\xFE", 4));
  EXPECT_EQ(TrimmedRow(2), std::string("d\x01\x1A\x1B\xFE", 5));
  EXPECT_EQ(ScreenText(ConsoleScreen()), "YX\nd\u263A\u2192\u2190\u25A0\n");
}

TEST(ConsoleTest, ColoursAndBlink) {
  UseTestConsole();
  ClearScreen();
  SetColor(12);
  Write("a");
  SetColor(140);
  Write("b");
  SetColor(15);
  Write("c");
  const Screen& s = ConsoleScreen();
  EXPECT_EQ(s.cells[0][0].attr, 12);
  EXPECT_EQ(s.cells[0][1].attr, 12 | kBlink);
  EXPECT_EQ(s.cells[0][2].attr, 15);
}

TEST(ConsoleTest, ClearToEndOfLineKeepsTheCursor) {
  UseTestConsole();
  ClearScreen();
  Write(std::string(80, 'x'));
  MoveCursor(36, 1);
  ClearToEndOfLine();
  EXPECT_EQ(TrimmedRow(1), std::string(35, 'x'));
  EXPECT_EQ(CursorX(), 36);
  EXPECT_EQ(CursorY(), 1);
}

TEST(ConsoleTest, KeysRunningOutActAsBreak) {
  UseTestConsole(std::string("a\0K", 3));
  ClearScreen();
  Write("Prompt: ");
  Ending ending = RunCommand([] {
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), 0x4B);
    ReadKey();
    ADD_FAILURE() << "ReadKey returned after the keys ran out";
  });
  EXPECT_EQ(ending.kind, Ending::kBreak);
  EXPECT_EQ(ending.code, 255);
  EXPECT_EQ(TrimmedRow(1), "Prompt: ^C");
  EXPECT_EQ(CursorY(), 2);
  EXPECT_EQ(CursorX(), 1);
}

// Records what the console asks of its output backend.
class EventOutput : public ConsoleOutput {
 public:
  explicit EventOutput(std::string* events) : events_(events) {}
  void Bell() override { *events_ += "bell "; }
  void Sleep(int ms) override { *events_ += "sleep " + std::to_string(ms) + " "; }
  void Finish(const Screen&, std::string_view) override {}

 private:
  std::string* events_;
};

TEST(ConsoleTest, BeepIsOneBellAndHalfASecond) {
  std::string events;
  ConsoleSetBackends(std::make_unique<EventOutput>(&events), MakeScriptedInput(""));
  ClearScreen();
  Beep();
  EXPECT_EQ(events, "bell sleep 500 ");
  EXPECT_EQ(TrimmedRows(), "") << "a beep writes nothing";
  UseTestConsole();
}

}  // namespace
