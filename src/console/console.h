// The console: the screen model (screen.h) and its operations, mirrored to
// an output backend, and a keyboard read one DOS key byte at a time from an
// input backend (console/backend.h). Every operation acts on the model
// first. No console operation fails; Break (see signals.h) is acted on at
// the next write, ReadKey or Wait by throwing BreakEnd.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/screen.h"

// Chooses the backends from standard output and standard input (they live
// beside the terminal backend, in console/init.cc).
void ConsoleInit();
// The model, for tests and backends.
const Screen& ConsoleScreen();
// Ends the console at process end: shows the trailer and restores the
// terminal. Safe to call more than once. True when Break cut the output
// short (ConsoleOutput::BrokenOff).
bool ConsoleFinish(std::string_view trailer);
// Shows now what the operations so far gathered: the bulletin run calls it
// before each step that may take a while, so that its progress row shows.
void ConsoleFlush();
// For the interactive commands (/C, /U), at their start: ends the process
// with exit code 1 and a line on stderr when the terminal on standard output
// cannot show their screens; otherwise keys are taken at once and a screen
// below 80 x 25 shows a notice instead.
void ConsoleForScreens(std::string_view command);
// The backends' part of ConsoleForScreens.
void ConsoleHoldScreens();
// Draws the whole screen anew at the next batch (Ctrl-L).
void RedrawScreen();

// The console operations.
void ClearScreen();
void ClearToEndOfLine();
void MoveCursor(int x, int y);
int CursorX();
int CursorY();
void SetColor(int color);
uint8_t ReadKey();
// ReadKey for typing that the screen must show (a field): while the notice
// of a terminal too small stands in for the screen, every key is read and
// dropped, an extended key with its scan code, but Ctrl-L, which draws the
// screen anew, and Break, which acts as ever.
uint8_t ReadShownKey();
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

// A half-second beep at 500 Hz: Tone(500), Wait(500), Silence().
void Beep();

// For a command that writes its own stream and draws nothing on the
// console (the preview): Break ends it without the console's "^C".
void ConsoleQuietBreak();
