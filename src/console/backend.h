// The seam between the console and what shows it: one output backend and
// one input backend, installed once. The console speaks only these.
#pragma once

#include <memory>
#include <string_view>

#include "console/screen.h"

// What one console operation did, beyond the new state of the model.
struct ConsoleChange {
  std::string_view written;  // the bytes a text write sent, as given
  bool cleared = false;      // ClearScreen
  int scrolled = 0;          // rows the model scrolled up
};

// Where the model is shown. What a backend does not override does nothing,
// as for a console that nobody watches.
class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  // After every operation. A backend may gather what the operations did
  // and show it at once at the points below (a batch).
  virtual void Show(const Screen&, const ConsoleChange&) {}
  virtual void Bell() {}
  // A key is awaited, or a step that may take a while follows: show what
  // was gathered now.
  virtual void Flush() {}
  // The terminal may have moved its cursor on its own (it echoes Ctrl-C as
  // "^C" while it is not yet in raw mode): place the cursor afresh.
  virtual void CursorMayHaveMoved() {}
  // What the terminal shows is not to be trusted: draw every cell anew.
  virtual void Repaint() {}
  // The interactive screens follow: they need the whole 80 x 25 screen.
  virtual void HoldScreens() {}
  // The notice of a terminal too small stands in for the screen.
  virtual bool ScreenHidden() const { return false; }
  // Sleeps up to ms milliseconds; returns early when Break is pending.
  virtual void Sleep(int /*ms*/) {}
  // The process ends: show `trailer` (a run-time error message, or empty)
  // at the cursor or after the screen, and restore whatever was changed.
  virtual void Finish(const Screen& screen, std::string_view trailer) = 0;
  // Break cut a write short that could not go on (a stopped terminal, a
  // pipe nobody reads): the rest of the output was given up.
  virtual bool BrokenOff() const { return false; }
};

// Where the keys come from.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // The next DOS key byte, or -1 at the end of the input, on a read error,
  // or when Break is pending (the console then acts on it).
  virtual int ReadByte() = 0;
  // Keys are read from now on: the input device is set up for them at once,
  // so that a key typed ahead is never translated by it.
  virtual void TakeKeys() {}
  // Puts the input device back as it was; idempotent.
  virtual void Restore() = 0;
};

// Installs the backends and resets the model. Every console operation needs
// them: ConsoleInit installs the program's, tests install their own.
void ConsoleSetBackends(std::unique_ptr<ConsoleOutput> output, std::unique_ptr<KeyInput> input);
