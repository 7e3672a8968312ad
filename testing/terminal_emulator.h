// A strict terminal for tests: an 80 x 25 emulator that understands only
// the sequences the terminal backend may send (console/render.h) and
// records anything else as a fault, fed by the renderer's frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/render.h"

constexpr uint8_t kNoColour = 0x7F;  // SGR 0: the terminal's own colour

// Colours are kept as PC colours; of the backgrounds only black (SGR 40) is
// understood.
struct Emulator {
  Cell cells[kRows][kColumns];
  bool black[kRows][kColumns] = {};  // the cell's background is black
  int x = 1, y = 1;
  uint8_t attr = kNoColour;
  bool background = false;  // SGR 40 is in force
  // The terminal's kind: erases fill with the background in force (bce);
  // only ASCII is understood (a locale that is not UTF-8); colours are
  // expected: every cell of a taken screen must be black.
  bool bce = true, ascii = false, colours = true;
  bool autowrap = true, wrap_pending = false;
  int top = 1, bottom = kRows;
  int saved_x = 1, saved_y = 1;
  int bells = 0;
  std::vector<std::string> faults;

  Emulator();
  explicit Emulator(const TerminalCaps& caps);
  void Feed(const std::string& bytes);

 private:
  void Blank(int x, int y);
  void ScrollUp();
  void Index();
  void Put(uint8_t ch);
  void Sgr(const std::vector<int>& params);
  void Csi(const std::string& params, char final);
};

// The console's operations gathered into frames by the renderer and fed to
// an emulator, one write a frame.
class EmulatedOutput : public ConsoleOutput {
 public:
  EmulatedOutput(Emulator* term, std::vector<std::string>* writes, const TerminalCaps& caps)
      : term_(term), writes_(writes) {
    view_.caps = caps;
  }
  void Show(const Screen& screen, const ConsoleChange& change) override;
  // The bell rings at once.
  void Bell() override;
  void Sleep(int) override {}
  void Finish(const Screen& screen, std::string_view trailer) override;
  void Repaint() override;
  // The frame, as the backend draws it before a key is read.
  void Sync();
  TerminalView& View() { return view_; }

 private:
  void Send(const std::string& bytes);
  Emulator* term_;
  std::vector<std::string>* writes_;
  TerminalView view_;
  const Screen* screen_ = nullptr;
};

// The kinds of terminal the renderer draws for, each emulated as strictly.
struct TerminalKind {
  const char* name;
  TerminalCaps caps;
};
constexpr TerminalKind kTerminalKinds[] = {
    {"xterm", {}},
    {"no bce (GNU screen)", {.colours = true, .bce = false}},
    {"no colours (vt100)", {.colours = false, .bce = false}},
    {"ASCII (not UTF-8)", {.ascii = true}},
};

// An emulated console installed while it lives (scripted keys: none).
struct Emulated {
  Emulator term;
  std::vector<std::string> writes;
  EmulatedOutput* output = nullptr;

  explicit Emulated(const TerminalCaps& caps = {});
  ~Emulated();
  // The frame, then every byte written since the last call.
  std::string Bytes();
};

// The emulated terminal shows what the model (or `screen`) holds: every
// glyph (as its look-alike on an ASCII terminal), the colour of every cell
// that is not blank, on a taken screen with colours the black background of
// every cell, and the cursor.
void ExpectTerminalEqualsModel(const Emulator& term, const std::string& context);
void ExpectTerminalEquals(const Emulator& term, const Screen& screen, const std::string& context);
