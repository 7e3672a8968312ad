// The console backend on Windows: the screen model shown on the Windows
// console, as UTF-16 through WriteConsoleW. Where the console acts on VT
// sequences (ENABLE_VIRTUAL_TERMINAL_PROCESSING), each batch is the
// renderer's (console/render.h); elsewhere the model's cells are written
// whole with WriteConsoleOutputW. Keys come from ReadConsoleInputW's key
// events (console/key_events.h); the console's modes are put back at every
// exit, a crash included.
#include "console/terminal.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "base/break_wait.h"
#include "base/host.h"
#include "base/signals.h"
#include "base/utf8.h"
#include "console/console.h"
#include "console/console_colours.h"
#include "console/cp437.h"
#include "console/key_events.h"
#include "console/render.h"

namespace {

// The modes to put back, kept where a crash's cleanup can reach them.
std::atomic<bool> g_output_changed{false}, g_input_changed{false};
DWORD g_output_mode = 0, g_input_mode = 0;

HANDLE Out() { return GetStdHandle(STD_OUTPUT_HANDLE); }
HANDLE In() { return GetStdHandle(STD_INPUT_HANDLE); }

void RestoreModes() {
  if (g_output_changed.exchange(false)) SetConsoleMode(Out(), g_output_mode);
  if (g_input_changed.exchange(false)) SetConsoleMode(In(), g_input_mode);
}

std::wstring Utf16(std::string_view utf8) {
  std::u16string wide = Utf16FromUtf8(utf8);
  return std::wstring(wide.begin(), wide.end());
}

void WriteWide(const std::wstring& text) {
  for (size_t done = 0; done < text.size();) {
    DWORD written = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - done, 8192));
    // Console writes never fail; a console that went away takes nothing.
    if (!WriteConsoleW(Out(), text.data() + done, want, &written, nullptr) || written == 0) return;
    done += written;
  }
}

// The console window's size, or 0 x 0 when it cannot be asked.
COORD WindowSize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(Out(), &info)) return {0, 0};
  return {static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
          static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
}

bool CursorAt(COORD* at) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(Out(), &info)) return false;
  *at = info.dwCursorPosition;
  return true;
}

// Whether the console, told to act on VT sequences, does: one that takes
// the flag but moves its cursor over a sequence (Wine's does) would count
// every sequence as text, so it is told otherwise again.
bool ActsOnSequences(DWORD mode) {
  if (!SetConsoleMode(Out(), mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
    return false;
  COORD before, after;
  DWORD written = 0;
  bool acts = CursorAt(&before) && WriteConsoleW(Out(), L"\x1b[0m", 4, &written, nullptr) &&
              CursorAt(&after) && after.X == before.X && after.Y == before.Y;
  if (!acts) {
    SetConsoleMode(Out(), mode);
    SetConsoleCursorPosition(Out(), before);
  }
  return acts;
}

bool WindowOrigin(COORD* origin) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(Out(), &info)) return false;
  *origin = {info.srWindow.Left, info.srWindow.Top};
  return true;
}

class ConsoleWindowOutput;
ConsoleWindowOutput* g_output = nullptr;

class ConsoleWindowOutput : public ConsoleOutput {
 public:
  ConsoleWindowOutput() {
    view_.caps = TerminalCaps{};
    AddSignalCleanup(RestoreModes);
    DWORD mode = 0;
    if (GetConsoleMode(Out(), &mode)) {
      g_output_mode = mode;
      vt_ = ActsOnSequences(mode);
      g_output_changed = vt_;
    }
    g_output = this;
  }
  ~ConsoleWindowOutput() override {
    Finish(ConsoleScreen(), {});
    if (g_output == this) g_output = nullptr;
  }

  void Show(const Screen& screen, const ConsoleChange& change) override {
    if (finished_) return;
    if (vt_) return TerminalNote(view_, screen, change);
    if (!screen.taken) Stream(change.written);
  }

  void Bell() override {
    if (!finished_) ++view_.bells;
  }

  void Flush() override { DrawFrame(); }

  void Sleep(int ms) override {
    Flush();
    SleepUnlessBreak(ms);
  }

  void CursorMayHaveMoved() override {
    if (view_.taken) view_.cursor_known = false;
  }

  void HoldScreens() override { hold_screens_ = true; }

  void Repaint() override {
    if (view_.taken) view_.repaint = true;
    shown_size_ = {0, 0};
  }

  void Finish(const Screen& screen, std::string_view trailer) override {
    if (finished_) return;
    finished_ = true;
    if (hold_screens_) TooSmall();
    if (vt_) {
      WriteWide(Utf16(TerminalFinish(view_, screen, trailer)));
    } else {
      if (screen.taken) DrawCells(screen);
      Stream(trailer);
    }
    RestoreModes();
  }

  void DrawFrame() {
    if (finished_ || (hold_screens_ && TooSmall())) return;
    const Screen& screen = ConsoleScreen();
    if (vt_) return WriteWide(Utf16(TerminalBatch(view_, screen)));
    RingBells();
    if (screen.taken) DrawCells(screen);
  }

 private:
  // Below 80 x 25 the notice stands in for the screen, once per size.
  bool TooSmall() {
    COORD size = WindowSize();
    bool small = size.X > 0 && size.Y > 0 && (size.X < kColumns || size.Y < kRows);
    if (!small) return false;
    if (size.X != shown_size_.X || size.Y != shown_size_.Y) {
      std::string notice = SmallScreenNotice(size.X, size.Y);
      if (vt_) {
        WriteWide(Utf16(TerminalNotice(view_, notice)));
      } else {
        cells_taken_ = false;
        Stream("\r\n" + notice);
      }
      shown_size_ = size;
    }
    return true;
  }

  void RingBells() {
    for (; view_.bells > 0; --view_.bells) WriteWide(L"\a");
  }

  // Text before the screen is taken, at the console's own cursor: 07, 08,
  // 0A and 0D act, every other byte shows its glyph.
  void Stream(std::string_view bytes) {
    std::wstring text;
    for (unsigned char c : bytes) {
      bool acts = c == 0x07 || c == 0x08 || c == 0x0A || c == 0x0D;
      text += acts ? static_cast<wchar_t>(c) : Utf16(Cp437Glyph(c))[0];
    }
    WriteWide(text);
  }

  // The whole model at the window's top left, where the first batch of the
  // taken screen found it, and the cursor where the model has it.
  void DrawCells(const Screen& screen) {
    if (!cells_taken_) {
      if (!WindowOrigin(&origin_)) return;
      cells_taken_ = true;
    }
    CHAR_INFO cells[kRows][kColumns];
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kColumns; ++x) {
        const Cell& cell = screen.cells[y][x];
        cells[y][x].Char.UnicodeChar = Utf16(Cp437Glyph(cell.ch))[0];
        cells[y][x].Attributes = cell.attr & 0x0F;
      }
    }
    SMALL_RECT area = {origin_.X, origin_.Y, static_cast<SHORT>(origin_.X + kColumns - 1),
                       static_cast<SHORT>(origin_.Y + kRows - 1)};
    WriteConsoleOutputW(Out(), &cells[0][0], {kColumns, kRows}, {0, 0}, &area);
    SetConsoleTextAttribute(Out(), screen.attr & 0x0F);
    SetConsoleCursorPosition(Out(), {static_cast<SHORT>(origin_.X + screen.x - 1),
                                     static_cast<SHORT>(origin_.Y + screen.y - 1)});
  }

  TerminalView view_;
  bool vt_ = false;
  bool finished_ = false;
  bool hold_screens_ = false;
  bool cells_taken_ = false;
  COORD origin_ = {0, 0};
  COORD shown_size_ = {0, 0};
};

class ConsoleKeys : public KeyInput {
 public:
  ConsoleKeys() { AddSignalCleanup(RestoreModes); }
  ~ConsoleKeys() override { Restore(); }

  int ReadByte() override {
    if (pos_ < keys_.size()) return static_cast<unsigned char>(keys_[pos_++]);
    keys_.clear();
    pos_ = 0;
    TakeKeys();
    while (keys_.empty()) {
      if (WaitForInputHandle(In(), -1) <= 0) return -1;
      INPUT_RECORD records[64];
      DWORD count = 0;
      // A console that went away acts as the end of the input: Break.
      if (!ReadConsoleInputW(In(), records, 64, &count)) return -1;
      for (DWORD i = 0; i < count; ++i) Take(records[i]);
    }
    return static_cast<unsigned char>(keys_[pos_++]);
  }

  // Line input and echo off; Ctrl-C and Ctrl-Break still reach the
  // control handler as Break; a resize comes as an event.
  void TakeKeys() override {
    if (entered_) return;
    entered_ = true;
    DWORD mode = 0;
    if (!GetConsoleMode(In(), &mode)) return;
    g_input_mode = mode;
    DWORD keys = (mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                           ENABLE_VIRTUAL_TERMINAL_INPUT)) |
                 ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
    if (SetConsoleMode(In(), keys)) g_input_changed = true;
  }

  void Restore() override {
    if (g_input_changed.exchange(false)) SetConsoleMode(In(), g_input_mode);
  }

 private:
  void Take(const INPUT_RECORD& record) {
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT && g_output) {
      g_output->Repaint();
      g_output->DrawFrame();
    }
    if (record.EventType != KEY_EVENT) return;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    ConsoleKeyEvent event;
    event.down = k.bKeyDown;
    event.repeat = k.wRepeatCount;
    event.virtual_key = k.wVirtualKeyCode;
    event.scan_code = k.wVirtualScanCode;
    event.character = static_cast<char16_t>(k.uChar.UnicodeChar);
    event.state = k.dwControlKeyState;
    AppendKeyEvent(event, keys_);
  }

  std::string keys_;
  size_t pos_ = 0;
  bool entered_ = false;
};

}  // namespace

std::unique_ptr<ConsoleOutput> MakeTerminalOutput(const TerminalCaps&) {
  return std::make_unique<ConsoleWindowOutput>();
}
std::unique_ptr<KeyInput> MakeTerminalInput() { return std::make_unique<ConsoleKeys>(); }

std::string SmallScreenNotice(int columns, int rows) {
  return "needs a terminal of 80x25 or more; this one is " + std::to_string(columns) + "x" +
         std::to_string(rows);
}

int WriteTextToStandardOutput(std::string_view utf8, bool (*give_up)()) {
  DWORD mode = 0;
  if (!GetConsoleMode(Out(), &mode)) return WriteAll(1, utf8, give_up);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(Out(), &info)) return WriteAll(1, utf8, give_up);
  // A row of 80 columns in a console of 80 must not wrap before its line
  // end, or every such row would be followed by an empty one.
  bool vt = ActsOnSequences(mode);
  DWORD writing = vt ? mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING : mode;
  SetConsoleMode(Out(), (writing | ENABLE_PROCESSED_OUTPUT) & ~ENABLE_WRAP_AT_EOL_OUTPUT);
  if (vt) {
    WriteWide(Utf16(utf8));
  } else {
    for (const ColouredPiece& piece : ColouredPieces(utf8, info.wAttributes)) {
      if (give_up && give_up()) break;
      SetConsoleTextAttribute(Out(), piece.attribute);
      WriteWide(Utf16(piece.text));
    }
    SetConsoleTextAttribute(Out(), info.wAttributes);
  }
  SetConsoleMode(Out(), mode);
  return give_up && give_up() ? EINTR : 0;
}
