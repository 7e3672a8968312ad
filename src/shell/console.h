// The console: an 80 x 25 screen model of code page 437 cells, one current
// colour and a cursor, mirrored to an output backend, and a keyboard read
// one DOS key byte at a time from an input backend. Every operation acts on
// the model first. No console operation fails; Break (see signals.h) is acted
// on at the next write, ReadKey or Wait by throwing BreakEnd.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Colour attribute of a cell: bits 0-3 the colour, kBlink for blinking.
constexpr uint8_t kBlink = 0x80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
};

struct Screen {
  Cell cells[kRows][kColumns];
  int x = 1;  // cursor column, 1..80
  int y = 1;  // cursor row, 1..25
  uint8_t attr = 7;
  // False until the first ClearScreen: until then the console has not taken
  // the screen and a terminal shows its output as a plain stream.
  bool taken = false;
};

// What one console operation did, beyond the new state of the model.
struct ConsoleChange {
  std::string_view written;  // the bytes a text write sent, as given
  bool cleared = false;      // ClearScreen
  int scrolled = 0;          // rows the model scrolled up
};

// Where the model is shown. Show is called after every operation.
class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  virtual void Show(const Screen& screen, const ConsoleChange& change) = 0;
  virtual void Bell() = 0;
  // A key is about to be awaited: bring what the user sees up to date
  // (a backend may hold back cursor moves until then).
  virtual void BeforeKey() {}
  // The terminal may have moved its cursor on its own (it echoes Ctrl-C as
  // "^C" while it is not yet in raw mode): place the cursor afresh.
  virtual void CursorMayHaveMoved() {}
  // Sleeps up to ms milliseconds; returns early when Break is pending.
  virtual void Sleep(int ms) = 0;
  // The process ends: show `trailer` (a run-time error message, or empty)
  // at the cursor or after the screen, and restore whatever was changed.
  virtual void Finish(const Screen& screen, std::string_view trailer) = 0;
};

// Where the keys come from.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // The next DOS key byte, or -1 at the end of the input, on a read error,
  // or when Break is pending (the console then acts on it).
  virtual int ReadByte() = 0;
  // Puts the input device back as it was; idempotent.
  virtual void Restore() = 0;
};

// Chooses the backends from standard output and standard input.
void ConsoleInit();
// Installs the given backends (tests) and resets the model.
void ConsoleSetBackends(std::unique_ptr<ConsoleOutput> output, std::unique_ptr<KeyInput> input);
// The model, for tests and backends.
const Screen& ConsoleScreen();
// Ends the console at process end: shows the trailer and restores the
// terminal. Safe to call more than once.
void ConsoleFinish(std::string_view trailer);

// The console operations.
void ClearScreen();
void ClearToEndOfLine();
void MoveCursor(int x, int y);
int CursorX();
int CursorY();
void SetColor(int color);
uint8_t ReadKey();
void Tone(int hz);
void Silence();
void Wait(int ms);
// Writes each byte at the cursor; 07, 08, 0A and 0D act.
void Write(std::string_view text);
void WriteChar(uint8_t ch);
// Cursor to column 1 of the next row, scrolling at the bottom.
void LineEnd();
// Write(text) then LineEnd().
void WriteLine(std::string_view text = {});

// The model as text: rows 1 to the last non-blank row, trailing blanks
// removed, each byte as its code page 437 glyph in UTF-8, each row ended by
// LF. What the plain backend writes at the end.
std::string ScreenText(const Screen& screen);
