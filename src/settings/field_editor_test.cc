// The field editor on the screen model: start, every key, insert and
// overwrite, the final trimming, values longer than the field.
#include "settings/field_editor.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "testing/support.h"

namespace {

// Key bytes from a literal, embedded zeros (extended keys) included.
template <size_t N>
std::string Keys(const char (&bytes)[N]) {
  return std::string(bytes, N - 1);
}

constexpr int kX0 = 10;
constexpr int kY0 = 5;

const std::string kLeft = Keys("\0\x4B");
const std::string kRight = Keys("\0\x4D");
const std::string kInsert = Keys("\0\x52");
const std::string kDelete = Keys("\0\x53");

std::string Repeat(const std::string& keys, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += keys;
  return all;
}

struct FieldRun {
  Ending ending;
  std::string value;
  std::string cells;  // the row from the field's first cell, trailing blanks cut
  int cursor_p = 0;   // the cursor's position in the field, from 1
};

FieldRun Edit(std::string value, int width, const std::string& keys, int x0 = kX0, int y0 = kY0) {
  UseTestConsole(keys);
  ClearScreen();
  MoveCursor(x0, y0);
  SetColor(12);
  FieldRun run;
  run.value = std::move(value);
  run.ending = RunCommand([&] { EditField(run.value, static_cast<uint8_t>(width)); });
  run.cells = ScreenRow(ConsoleScreen(), y0).substr(x0 - 1);
  while (!run.cells.empty() && run.cells.back() == ' ') run.cells.pop_back();
  run.cursor_p = CursorX() - x0 + 1;
  return run;
}

struct Case {
  const char* name;
  std::string start;
  int width;
  std::string keys;  // ends with Enter or Esc
  std::string value;
  std::string cells;
  int cursor_p;
};

TEST(FieldEditorTest, Keys) {
  const Case cases[] = {
      {"typing into an empty field", "", 2, "145\r", "15", "15", 2},
      {"full field: first byte not taken, cursor onto last cell", "AB", 2, "x\r", "AB", "AB", 2},
      {"full field: then a byte replaces the last cell", "AB", 2, "xy\r", "Ay", "Ay", 2},
      {"full field: Backspace behind it deletes the last character", "AB", 2, "\b\r", "A", "A", 2},
      {"full field: right arrow does nothing", "AB", 2, kRight + "x\r", "AB", "AB", 2},
      {"insert in a full field drops the last character", "ABCD", 4,
       Repeat(kLeft, 4) + "x\r", "xABC", "xABC", 2},
      {"overwrite replaces; a second Insert returns to insert", "ABCD", 4,
       kInsert + Repeat(kLeft, 4) + "x" + kInsert + "y\r", "xyBC", "xyBC", 3},
      {"insert in the middle", "AC", 4, kLeft + "B\r", "ABC", "ABC", 3},
      {"right arrow stops at the last cell", "", 3, Repeat(kRight, 5) + "z\r", "  z", "  z", 3},
      {"left arrow stops at the first cell", "AB", 4, Repeat(kLeft, 5) + "x\r", "xAB", "xAB", 2},
      {"Delete at the last cell blanks it", "ABC", 3, kLeft + kDelete + "\r", "AB", "AB", 3},
      {"Delete closes up", "ABC", 5, Repeat(kLeft, 3) + kDelete + "\r", "BC", "BC", 1},
      {"Backspace closes up", "ABC", 5, kLeft + "\b\r", "AC", "AC", 2},
      {"Backspace at the first cell does nothing", "ABC", 3, Repeat(kLeft, 3) + "\b\r", "ABC",
       "ABC", 1},
      {"Esc after typing empties; the screen keeps the field", "AB", 4, "CD\x1B", "", "ABCD", 4},
      {"Enter on blanks only", "   ", 3, "\r", "", "", 4},
      {"leading and inner blanks stay", "  A B  ", 8, "\r", "  A B", "  A B", 8},
      {"control bytes are typed", "", 4, "\x1C\x03\t\xE1\r", "\x1C\x03\t\xE1",
       "\x1C\x03\t\xE1", 4},
      {"1A (Ctrl-Z) is not taken: it would end the settings file", "AB", 4, "\x1A" + kLeft + "\x1A\r",
       "AB", "AB", 2},
      {"extended key codes are not typed", "", 3, Keys("\0K\0G") + "x\r", "x", "x", 2},
  };
  for (const Case& c : cases) {
    FieldRun run = Edit(c.start, c.width, c.keys);
    EXPECT_EQ(run.ending.kind, Ending::kReturned) << c.name;
    EXPECT_EQ(run.value, c.value) << c.name;
    EXPECT_EQ(run.cells, c.cells) << c.name;
    EXPECT_EQ(run.cursor_p, c.cursor_p) << c.name;
  }
}

TEST(FieldEditorTest, StartShowsPaddedValueAndCursorBehindText) {
  // Enter leaves the cursor where it stood.
  FieldRun empty = Edit("", 2, "\r");
  EXPECT_EQ(empty.cursor_p, 1);
  EXPECT_EQ(ScreenRow(ConsoleScreen(), kY0).substr(kX0 - 1, 3), "   ");

  FieldRun some = Edit("AB", 5, "14\r");
  EXPECT_EQ(some.value, "AB14");
  EXPECT_EQ(some.cells, "AB14");
  EXPECT_EQ(some.cursor_p, 5);

  FieldRun full = Edit("ABC", 3, "\r");
  EXPECT_EQ(full.cursor_p, 4);  // one cell behind the field
}

TEST(FieldEditorTest, KeysRunningOutEndAsBreakWithTheValueAsTyped) {
  FieldRun run = Edit("", 4, "ab");
  EXPECT_EQ(run.ending.kind, Ending::kBreak);
  EXPECT_EQ(run.value, "ab  ");
}

TEST(FieldEditorTest, FieldIsWrittenInTheCurrentColour) {
  UseTestConsole("x\r");
  ClearScreen();
  MoveCursor(kX0, kY0);
  SetColor(12);
  std::string value = "ab";
  RunCommand([&] { EditField(value, 4); });
  for (int x = kX0; x < kX0 + 4; ++x)
    EXPECT_EQ(ConsoleScreen().cells[kY0 - 1][x - 1].attr, 12) << x;
  EXPECT_EQ(ConsoleScreen().cells[kY0 - 1][kX0 + 4 - 1].attr, 7);
}

TEST(FieldEditorTest, OtherExtendedKeysOnlyRedraw) {
  // Home, End, Up, Down, PgUp, PgDn, F1, F10, Shift+F6: nothing moves, no
  // mode changes, nothing is typed.
  for (uint8_t scan : {0x47, 0x4F, 0x48, 0x50, 0x49, 0x51, 0x3B, 0x44, 0x59}) {
    std::string keys{'\0', static_cast<char>(scan)};
    FieldRun run = Edit("AB", 4, keys + kLeft + "x\r");
    EXPECT_EQ(run.value, "AxB") << int(scan);
  }
  // A redraw writes only the field's cells: after Home the cursor goes back
  // into the field's row, although its place behind a long value is off the
  // screen.
  FieldRun run = Edit(std::string(60, 'v'), 4, Keys("\0\x47\r"), 36, 4);
  EXPECT_EQ(ConsoleScreen().y, 4);
  EXPECT_EQ(ConsoleScreen().x, 40);
}

TEST(FieldEditorTest, ValueLongerThanTheField) {
  // Written whole at first; only cells 1..W redrawn; the cursor can go
  // behind W to the value's end, a byte typed there replaces that character
  // and the cursor returns to W.
  FieldRun run = Edit("ABCDEFGH", 4, kLeft + "x" + "y\r");
  EXPECT_EQ(run.value, "ABCyEFGx");
  EXPECT_EQ(run.cells, "ABCyEFGH");
  EXPECT_EQ(run.cursor_p, 4);

  EXPECT_EQ(Edit("ABCDEFGH", 4, "\r").value, "ABCDEFGH");
  // Trimming starts at W: the text behind W closes up.
  EXPECT_EQ(Edit("AB  EFGH", 4, "\r").value, "ABEFGH");
  EXPECT_EQ(Edit("ABCDEFGH", 4, "\x1B").value, "");
  // Right arrow runs to the last character, not past it.
  EXPECT_EQ(Edit("ABCDEFGH", 4, Repeat(kLeft, 8) + Repeat(kRight, 20) + "z\r").value,
            "ABCDEFGz");
}

TEST(FieldEditorTest, ValueOf255Characters) {
  const std::string start(255, 'a');
  // The cursor starts behind the text like for any full field: the first
  // byte is not taken, the cursor moves onto the last cell.
  FieldRun run = Edit(start, 42, "xy\r", 36, 4);
  std::string expected = start;
  expected[41] = 'y';
  EXPECT_EQ(run.value, expected);
  EXPECT_EQ(CursorX(), 77);
  EXPECT_EQ(CursorY(), 4);

  // Right arrow up to the last character, typing, Backspace and Delete
  // behind the field: nothing grows, nothing wraps round.
  run = Edit(start, 42, Repeat(kRight, 300) + "z" + "\b" + kDelete + Repeat(kRight, 300) + "w\r",
             36, 4);
  // Cells 41 and 42 were closed up into blanks and trimmed; the last
  // character was replaced.
  EXPECT_EQ(run.value, std::string(252, 'a') + "w");

  // Backspace from behind the text blanks the last cell, which is trimmed.
  EXPECT_EQ(Edit(start, 42, "\b\r", 36, 4).value, std::string(254, 'a'));
}

}  // namespace

// A terminal that is too small for the screen part of the time: the keys
// typed while its notice stands in for the screen.
struct HidingConsole {
  bool hidden = false;

  class Output : public ConsoleOutput {
   public:
    explicit Output(const bool* hidden) : hidden_(hidden) {}
    bool ScreenHidden() const override { return *hidden_; }
    void Repaint() override { ++repaints; }
    void Finish(const Screen&, std::string_view) override {}
    int repaints = 0;

   private:
    const bool* hidden_;
  };
  // Keys in steps; the screen hides or shows before each step's first key.
  class Input : public KeyInput {
   public:
    Input(bool* hidden, std::vector<std::pair<bool, std::string>> steps) : hidden_(hidden), steps_(std::move(steps)) {}
    int ReadByte() override {
      while (step_ < steps_.size() && at_ == steps_[step_].second.size()) ++step_, at_ = 0;
      if (step_ == steps_.size()) return -1;
      if (at_ == 0) *hidden_ = steps_[step_].first;
      return static_cast<unsigned char>(steps_[step_].second[at_++]);
    }
    void Restore() override {}

   private:
    bool* hidden_;
    std::vector<std::pair<bool, std::string>> steps_;
    size_t step_ = 0, at_ = 0;
  };
};

TEST(FieldEditorTest, KeysBehindTheNoticeOfATerminalTooSmallAreDropped) {
  HidingConsole c;
  auto output = std::make_unique<HidingConsole::Output>(&c.hidden);
  HidingConsole::Output* shown = output.get();
  // Typed hidden: a letter, Backspace, an extended key whose scan code is
  // a letter too (Shift+F6, "Y"), Esc and Enter; then Ctrl-L, which draws
  // anew; then shown again, a letter and Enter.
  ConsoleSetBackends(std::move(output),
                     std::make_unique<HidingConsole::Input>(
                         &c.hidden, std::vector<std::pair<bool, std::string>>{
                                        {false, "A"}, {true, "X\b" + Keys("\0\x59") + "\x1b\r\x0c"}, {false, "B\r"}}));
  std::string value = "DATA";
  Ending end = RunCommand([&] { EditField(value, 42); });
  EXPECT_EQ(end.kind, Ending::kReturned);
  EXPECT_EQ(value, "DATAAB");
  EXPECT_EQ(shown->repaints, 1) << "Ctrl-L drew the screen anew";
  UseTestConsole();
}
