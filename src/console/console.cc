// The console: the screen model's operations over the installed backends,
// and Break acted on at the next write, key read or wait.
#include "console/console.h"

#include <cstring>
#include <utility>

#include "base/run_error.h"
#include "base/signals.h"

namespace {

struct ConsoleState {
  Screen screen;
  std::unique_ptr<ConsoleOutput> output;
  std::unique_ptr<KeyInput> input;
  bool finished = false;
  bool quiet_break = false;  // the command draws nothing on the console
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

Screen& Model() { return State().screen; }

void Show(const ConsoleChange& change) { State().output->Show(State().screen, change); }

void ScrollUp(Screen& s) {
  std::memmove(&s.cells[0][0], &s.cells[1][0], sizeof(Cell) * kColumns * (kRows - 1));
  for (Cell& c : s.cells[kRows - 1]) c = Cell{' ', s.attr};
}

// Writes bytes into the model without looking at Break. Returns rows scrolled.
int PutBytes(std::string_view text) {
  Screen& s = Model();
  int scrolled = 0;
  for (unsigned char ch : text) {
    TextStep step = StepText(s.x, s.y, ch);
    if (step.kind == TextStep::kBell) State().output->Bell();
    if (step.kind == TextStep::kGlyph) s.cells[step.y - 1][step.x - 1] = Cell{ch, s.attr};
    if (step.scrolled) {
      ScrollUp(s);
      ++scrolled;
    }
  }
  return scrolled;
}

void Emit(std::string_view text, bool line_end) {
  int scrolled = PutBytes(text);
  if (line_end) scrolled += PutBytes("\r\n");
  ConsoleChange change;
  change.written = text;
  change.scrolled = scrolled;
  Show(change);
}

// Break is shown as "^C" and a line end, then ends the process.
void EndOnBreak() {
  if (!BreakPending()) return;
  ClearBreak();
  // Without a console (the check), or for a command that draws nothing on
  // it, Break ends the command without a word.
  if (!State().finished && State().output && !State().quiet_break) {
    State().output->CursorMayHaveMoved();
    Emit("^C", true);
  }
  throw BreakEnd{};
}

}  // namespace

void ConsoleSetBackends(std::unique_ptr<ConsoleOutput> output, std::unique_ptr<KeyInput> input) {
  ConsoleState& st = State();
  st.screen = Screen{};
  st.output = std::move(output);
  st.input = std::move(input);
  st.finished = false;
  st.quiet_break = false;
  SetBreakAction(&EndOnBreak);
}

const Screen& ConsoleScreen() { return Model(); }

bool ConsoleFinish(std::string_view trailer) {
  ConsoleState& st = State();
  if (!st.finished) {
    st.finished = true;
    st.input->Restore();
    st.output->Finish(st.screen, trailer);
  }
  return st.output->BrokenOff();
}

void ConsoleFlush() { State().output->Flush(); }

void ConsoleHoldScreens() {
  State().output->HoldScreens();
  State().input->TakeKeys();
}

void RedrawScreen() { State().output->Repaint(); }

void ConsoleQuietBreak() { State().quiet_break = true; }

void ClearScreen() {
  EndOnBreak();
  Screen& s = Model();
  for (auto& row : s.cells)
    for (Cell& c : row) c = Cell{' ', s.attr};
  s.x = s.y = 1;
  s.taken = true;
  ConsoleChange change;
  change.cleared = true;
  Show(change);
}

void ClearToEndOfLine() {
  EndOnBreak();
  Screen& s = Model();
  for (int x = s.x; x <= kColumns; ++x) s.cells[s.y - 1][x - 1] = Cell{' ', s.attr};
  Show(ConsoleChange{});
}

void MoveCursor(int x, int y) {
  if (x < 1 || x > kColumns || y < 1 || y > kRows) return;
  Screen& s = Model();
  s.x = x;
  s.y = y;
  Show(ConsoleChange{});
}

int CursorX() { return Model().x; }
int CursorY() { return Model().y; }

void SetColor(int color) {
  Model().attr = static_cast<uint8_t>((color & 0x0F) | (color >= 16 ? kBlink : 0));
}

uint8_t ReadKey() {
  EndOnBreak();
  State().output->Flush();
  int b = State().input->ReadByte();
  if (b < 0) {
    // The end of the input, or a read error, acts as Break.
    RaiseBreak();
    EndOnBreak();
  }
  return static_cast<uint8_t>(b);
}

uint8_t ReadShownKey() {
  for (;;) {
    uint8_t key = ReadKey();
    if (!State().output->ScreenHidden()) return key;
    if (key == 0) ReadKey();
    else if (key == 0x0C) RedrawScreen();
  }
}

void Tone(int) {
  EndOnBreak();
  State().output->Bell();
}

// The bell Tone rings stops by itself: there is no tone left to stop.
void Silence() {}

void Wait(int ms) {
  EndOnBreak();
  State().output->Sleep(ms);
  EndOnBreak();
}

void Write(std::string_view text) {
  EndOnBreak();
  Emit(text, false);
}

void WriteChar(uint8_t ch) {
  char c = static_cast<char>(ch);
  Write(std::string_view(&c, 1));
}

void LineEnd() {
  EndOnBreak();
  Emit({}, true);
}

void WriteLine(std::string_view text) {
  EndOnBreak();
  Emit(text, true);
}

void Beep() {
  Tone(500);
  Wait(500);
  Silence();
}
