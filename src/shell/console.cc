// The console: the screen model, the plain backends, and Break acted on at
// the next write, key read or wait.
#include "shell/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/cp437.h"
#include "shell/host.h"
#include "shell/run_error.h"
#include "shell/signals.h"
#include "shell/terminal.h"

namespace {

// Standard output is not a terminal: nothing is shown while the program
// runs; the model goes out once, as text, at the end.
class PlainOutput : public ConsoleOutput {
 public:
  void Show(const Screen&, const ConsoleChange&) override {}
  void Bell() override {}
  void Sleep(int) override {}
  void Finish(const Screen& screen, std::string_view trailer) override {
    std::string text = ScreenText(screen);
    text += trailer;
    WriteAll(1, text);  // console writes never fail
  }
};

// Standard input is not a terminal: its bytes are the key bytes.
class PlainInput : public KeyInput {
 public:
  // Bytes already buffered are handed out first. Only an empty buffer leads to the blocking poll,
  // which also watches the Break descriptor so that Break can end a wait without a time limit.
  int ReadByte() override {
    if (pos_ < len_) return buf_[pos_++];
    while (!BreakPending()) {
      pollfd fds[2] = {{0, POLLIN, 0}, {BreakWakeFd(), POLLIN, 0}};
      // Without a wake descriptor (negative) only standard input is polled.
      int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      // Looked at before standard input, so Break wins when both are ready.
      if (fds[1].revents) return -1;
      ssize_t n = ::read(0, buf_, sizeof buf_);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return -1;
      len_ = static_cast<size_t>(n);
      // The first byte is returned right here, so the next call goes on at index 1.
      pos_ = 1;
      return buf_[0];
    }
    return -1;
  }
  void Restore() override {}

 private:
  unsigned char buf_[4096];
  size_t pos_ = 0;
  size_t len_ = 0;
};

// Starts with the plain backends, so output and input are never null, even before ConsoleInit.
struct ConsoleState {
  Screen screen;
  std::unique_ptr<ConsoleOutput> output = std::make_unique<PlainOutput>();
  std::unique_ptr<KeyInput> input = std::make_unique<PlainInput>();
  bool finished = false;
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

Screen& Model() { return State().screen; }

void Show(const ConsoleChange& change) { State().output->Show(State().screen, change); }

void ScrollUp(Screen& s) {
  // Source and target overlap by 23 rows, which memmove allows and memcpy does not.
  std::memmove(&s.cells[0][0], &s.cells[1][0], sizeof(Cell) * kColumns * (kRows - 1));
  for (Cell& c : s.cells[kRows - 1]) c = Cell{' ', s.attr};
}

// Moves the cursor to the next row, scrolling past the bottom. Returns the
// rows scrolled.
int NextRow(Screen& s) {
  if (s.y < kRows) {
    ++s.y;
    return 0;
  }
  // On the bottom row the cursor stays on row 25 and the text moves up instead.
  ScrollUp(s);
  return 1;
}

// Writes bytes into the model without looking at Break. Returns rows scrolled.
int PutBytes(std::string_view text) {
  Screen& s = Model();
  int scrolled = 0;
  for (unsigned char ch : text) {
    switch (ch) {
      case 0x07:
        State().output->Bell();
        break;
      case 0x08:
        // Only moves the cursor: the cell keeps its character, and column 1 is the limit.
        if (s.x > 1) --s.x;
        break;
      case 0x0A:
        scrolled += NextRow(s);
        break;
      case 0x0D:
        s.x = 1;
        break;
      default:
        s.cells[s.y - 1][s.x - 1] = Cell{ch, s.attr};
        // The wrap comes with the character in column 80, not with the one after it. Written at
        // column 80 of row 25, a character scrolls the screen at once and leaves the cursor at
        // column 1 of row 25.
        if (++s.x > kColumns) {
          s.x = 1;
          scrolled += NextRow(s);
        }
    }
  }
  return scrolled;
}

// Text and line end go to the backend as one change with one Show. `written` holds only the text;
// the line end shows in the cursor and in `scrolled`.
void Emit(std::string_view text, bool line_end) {
  Screen& s = Model();
  int scrolled = PutBytes(text);
  if (line_end) {
    s.x = 1;
    scrolled += NextRow(s);
  }
  ConsoleChange change;
  change.written = text;
  change.scrolled = scrolled;
  Show(change);
}

// Break is shown as "^C" and a line end, then ends the process.
void CheckBreak() {
  if (!BreakPending()) return;
  // Cleared before the throw, so that console calls made after BreakEnd is caught do not throw
  // again for the same Break.
  ClearBreak();
  // Once the console is finished its output has had its last call, so Break then only throws.
  if (!State().finished) {
    State().output->CursorMayHaveMoved();
    Emit("^C", true);
  }
  throw BreakEnd{};
}

}  // namespace

void ConsoleInit() {
  std::unique_ptr<ConsoleOutput> output;
  std::unique_ptr<KeyInput> input;
  // Input and output are chosen separately, so keys can come from a pipe while the screen is a
  // terminal. A null from either maker falls back to the plain backend.
  if (isatty(1)) output = MakeTerminalOutput();
  if (!output) output = std::make_unique<PlainOutput>();
  if (isatty(0)) input = MakeTerminalInput();
  if (!input) input = std::make_unique<PlainInput>();
  ConsoleSetBackends(std::move(output), std::move(input));
}

void ConsoleSetBackends(std::unique_ptr<ConsoleOutput> output, std::unique_ptr<KeyInput> input) {
  ConsoleState& st = State();
  st.screen = Screen{};
  st.output = std::move(output);
  st.input = std::move(input);
  st.finished = false;
}

const Screen& ConsoleScreen() { return Model(); }

void ConsoleFinish(std::string_view trailer) {
  ConsoleState& st = State();
  if (st.finished) return;
  // Set before the backends are called, so a second call returns at once and the trailer is shown
  // once.
  st.finished = true;
  st.input->Restore();
  st.output->Finish(st.screen, trailer);
}

void ClearScreen() {
  CheckBreak();
  Screen& s = Model();
  // Blanks take the current colour, so a SetColor before the clear colours the whole screen.
  for (auto& row : s.cells)
    for (Cell& c : row) c = Cell{' ', s.attr};
  s.x = s.y = 1;
  s.taken = true;
  ConsoleChange change;
  change.cleared = true;
  Show(change);
}

void ClearToEndOfLine() {
  CheckBreak();
  Screen& s = Model();
  // Starts with the cursor's own cell; the cursor does not move.
  for (int x = s.x; x <= kColumns; ++x) s.cells[s.y - 1][x - 1] = Cell{' ', s.attr};
  Show(ConsoleChange{});
}

void MoveCursor(int x, int y) {
  // A position off the screen is ignored whole, not clamped. This keeps x and y within the ranges
  // that index the cells elsewhere.
  if (x < 1 || x > kColumns || y < 1 || y > kRows) return;
  Screen& s = Model();
  s.x = x;
  s.y = y;
  Show(ConsoleChange{});
}

int CursorX() { return Model().x; }
int CursorY() { return Model().y; }

void SetColor(int color) {
  // Colours from 16 up become the low four bits plus blinking: 12 gives 0x0C, 28 gives 0x8C.
  Model().attr = static_cast<uint8_t>((color & 0x0F) | (color >= 16 ? kBlink : 0));
}

uint8_t ReadKey() {
  CheckBreak();
  State().output->BeforeKey();
  int b = State().input->ReadByte();
  if (b < 0) {
    // The end of the input, or a read error, acts as Break.
    RaiseBreak();
    // Throws, as Break has just been raised, so the cast below only sees a real byte and never -1.
    CheckBreak();
  }
  return static_cast<uint8_t>(b);
}

void Tone(int) {
  CheckBreak();
  State().output->Bell();
}

void Silence() {}

void Wait(int ms) {
  CheckBreak();
  State().output->Sleep(ms);
  // Sleep returns early on Break, and this second check acts on it now instead of at the next
  // console call.
  CheckBreak();
}

void Write(std::string_view text) {
  CheckBreak();
  Emit(text, false);
}

void WriteChar(uint8_t ch) {
  char c = static_cast<char>(ch);
  Write(std::string_view(&c, 1));
}

void LineEnd() {
  CheckBreak();
  Emit({}, true);
}

void WriteLine(std::string_view text) {
  CheckBreak();
  // One Emit rather than Write and LineEnd, so the backend is shown the finished line once.
  Emit(text, true);
}

std::string ScreenText(const Screen& screen) {
  std::string rows[kRows];
  int last = 0;
  for (int y = 0; y < kRows; ++y) {
    for (const Cell& c : screen.cells[y]) rows[y] += Cp437Glyph(c.ch);
    while (!rows[y].empty() && rows[y].back() == ' ') rows[y].pop_back();
    // Remembers the last row with text, so blank rows below it are dropped while blank rows above
    // it stay as empty lines.
    if (!rows[y].empty()) last = y + 1;
  }
  std::string text;
  for (int y = 0; y < last; ++y) text += rows[y] + "\n";
  return text;
}
