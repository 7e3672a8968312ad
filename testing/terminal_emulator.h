// A strict terminal for tests: an 80 x 25 emulator that understands only
// the sequences the terminal backend may send (console/render.h), and of
// those only what its terminfo entry has, and records anything else as a
// fault, fed by the renderer's batches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/charset.h"
#include "console/console.h"
#include "console/render.h"

constexpr uint8_t kNoColour = 0x7F;  // SGR 0: the terminal's own colour

// What a terminal does with what it is sent, as its terminfo entry says.
struct TerminalRules {
  bool bce = true;        // erases fill with the background in force
  bool colours = true;    // colours are expected: every cell of a taken screen must be black
  bool ascii = false;     // not UTF-8: the bytes of `charset`, or ASCII alone
  const Charset* charset = nullptr;
  bool region = true;     // CSI r is known (csr)
  bool erase_line = true; // CSI K is known (el)
  bool sgr = true;        // SGR is known at all (sgr0, or colours)
  bool eager_wrap = false;  // a glyph in column 80 wraps at once (am without xenl)
  bool fixed_wrap = false;  // and CSI ? 7 l cannot turn that off (no rmam)
};

// Colours are kept as PC colours; of the backgrounds only black (SGR 40) is
// understood.
struct Emulator {
  Cell cells[kRows][kColumns];
  bool black[kRows][kColumns] = {};  // the cell's background is black
  int x = 1, y = 1;
  uint8_t attr = kNoColour;
  bool background = false;  // SGR 40 is in force
  TerminalRules rules;
  bool autowrap = true, wrap_pending = false;
  int top = 1, bottom = kRows;
  int saved_x = 1, saved_y = 1;
  int bells = 0;
  int bottom_right = 0;  // glyphs written into row 25 column 80
  std::vector<std::string> faults;

  Emulator();
  explicit Emulator(const TerminalRules& rules);
  // A terminal that does exactly what the renderer takes `caps` to say.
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

// The console's operations gathered into batches by the renderer and fed to
// an emulator, one write a batch.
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
  // The batch, as the backend draws it before a key is read.
  void Sync();
  TerminalView& View() { return view_; }

 private:
  void Send(const std::string& bytes);
  Emulator* term_;
  std::vector<std::string>* writes_;
  TerminalView view_;
  const Screen* screen_ = nullptr;
};

// A kind of terminal the renderer draws for: what the program makes of its
// terminfo entry, and, read apart from that with infocmp, what a terminal
// of that entry does.
struct TerminalKind {
  std::string name;
  TerminalCaps caps;
  TerminalRules rules;
};
// The system's own entries of the terminals the program meets (xterm,
// screen, vt100, ansi, cygwin, sun, vt100-nav ...), then xterm in a
// locale that is ASCII and in one that is ISO-8859-1. An entry the system
// lacks is left out (TerminalKindsMissing names it).
const std::vector<TerminalKind>& TerminalKinds();
const std::vector<std::string>& TerminalKindsMissing();
// The kind of that entry's name, or null where the system lacks it.
const TerminalKind* FindTerminalKind(const std::string& name);

// An emulated console installed while it lives (scripted keys: none).
struct Emulated {
  Emulator term;
  std::vector<std::string> writes;
  EmulatedOutput* output = nullptr;

  explicit Emulated(const TerminalCaps& caps = {});
  explicit Emulated(const TerminalKind& kind);
  ~Emulated();
  // The batch, then every byte written since the last call.
  std::string Bytes();
};

// The emulated terminal shows what the model (or `screen`) holds: every
// glyph (as its look-alike on an ASCII terminal), the colour of every cell
// that is not blank, on a taken screen with colours the black background of
// every cell, and the cursor.
void ExpectTerminalEqualsModel(const Emulator& term, const std::string& context);
void ExpectTerminalEquals(const Emulator& term, const Screen& screen, const std::string& context);
