// The strict terminal of the tests, and the renderer's frames fed to it.
#include "testing/terminal_emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "console/cp437.h"
#include "testing/console.h"

Emulator::Emulator() {
  for (auto& row : cells)
    for (Cell& c : row) c = Cell{' ', kNoColour};
}

Emulator::Emulator(const TerminalCaps& caps) : Emulator() {
  bce = caps.bce;
  ascii = caps.ascii;
  colours = caps.colours;
}

// An erased cell: the background in force only where the terminal has bce.
void Emulator::Blank(int col, int row) {
  cells[row - 1][col - 1] = Cell{' ', kNoColour};
  black[row - 1][col - 1] = bce && background;
}

void Emulator::ScrollUp() {
  for (int r = top; r < bottom; ++r)
    for (int c = 0; c < kColumns; ++c) {
      cells[r - 1][c] = cells[r][c];
      black[r - 1][c] = black[r][c];
    }
  for (int c = 1; c <= kColumns; ++c) Blank(c, bottom);
}

void Emulator::Index() {
  wrap_pending = false;
  if (y == bottom) ScrollUp();
  else if (y < kRows) ++y;
}

void Emulator::Put(uint8_t ch) {
  if (wrap_pending) {
    x = 1;
    Index();
  }
  cells[y - 1][x - 1] = Cell{ch, attr};
  black[y - 1][x - 1] = background;
  if (x < kColumns) ++x;
  else if (autowrap) wrap_pending = true;
}

void Emulator::Sgr(const std::vector<int>& params) {
  static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI -> PC
  for (int p : params) {
    if (!colours && p != 0) faults.push_back("SGR " + std::to_string(p) + " without colours");
    if (p == 0) attr = kNoColour, background = false;
    else if (p == 40) background = true;
    else if (p == 5) attr = static_cast<uint8_t>((attr == kNoColour ? 7 : attr) | kBlink);
    else if (p == 25) attr = attr == kNoColour ? attr : static_cast<uint8_t>(attr & ~kBlink);
    else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
      int colour = kPc[p % 10] + (p >= 90 ? 8 : 0);
      uint8_t blink = attr != kNoColour ? (attr & kBlink) : 0;
      attr = static_cast<uint8_t>(colour | blink);
    } else {
      faults.push_back("SGR " + std::to_string(p));
    }
  }
}

void Emulator::Csi(const std::string& params, char final) {
  if (params == "?7" && (final == 'l' || final == 'h')) {
    autowrap = final == 'h';
    return;
  }
  if (params == "?25" && final == 'h') return;
  std::vector<int> n;
  std::stringstream ss(params);
  std::string item;
  while (std::getline(ss, item, ';')) n.push_back(item.empty() ? 0 : std::stoi(item));
  auto arg = [&](size_t i, int def) { return i < n.size() && n[i] > 0 ? n[i] : def; };
  wrap_pending = false;
  switch (final) {
    case 'H': y = std::min(arg(0, 1), kRows); x = std::min(arg(1, 1), kColumns); break;
    case 'A': y = std::max(1, y - arg(0, 1)); break;
    case 'B': y = std::min(kRows, y + arg(0, 1)); break;
    case 'C': x = std::min(kColumns, x + arg(0, 1)); break;
    case 'D': x = std::max(1, x - arg(0, 1)); break;
    case 'J':
      if (params != "2") faults.push_back("ED " + params);
      for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) Blank(c, r);
      break;
    case 'K':
      if (!params.empty()) faults.push_back("EL " + params);
      for (int c = x; c <= kColumns; ++c) Blank(c, y);
      break;
    case 'm': Sgr(n.empty() ? std::vector<int>{0} : n); break;
    case 'r':
      top = arg(0, 1);
      bottom = std::min(arg(1, kRows), kRows);
      x = y = 1;
      break;
    default: faults.push_back("CSI " + params + final);
  }
}

void Emulator::Feed(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      if (i + 1 >= bytes.size()) {
        faults.push_back("ESC at the end of a write");
        return;
      }
      char next = bytes[++i];
      if (next == 'D') Index();
      else if (next == '7') saved_x = x, saved_y = y;
      else if (next == '8') x = saved_x, y = saved_y;
      else if (next == '[') {
        std::string params;
        while (++i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E)) params += bytes[i];
        if (i >= bytes.size()) {
          faults.push_back("unfinished CSI");
          return;
        }
        Csi(params, bytes[i]);
      } else {
        faults.push_back(std::string("ESC ") + next);
      }
    } else if (b == '\r') {
      x = 1;
      wrap_pending = false;
    } else if (b == '\n') {
      Index();
    } else if (b == '\b') {
      if (x > 1) --x;
      wrap_pending = false;
    } else if (b == 0x07) {
      ++bells;
    } else if (b < 0x20 || b == 0x7F) {
      faults.push_back("control byte " + std::to_string(b));
    } else if (ascii) {
      if (b >= 0x80) faults.push_back("not ASCII: " + std::to_string(b));
      else Put(b);
    } else {
      // One UTF-8 glyph.
      size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      std::string glyph = bytes.substr(i, len);
      i += len - 1;
      int byte = -1;
      for (int c = 0; c < 256 && byte < 0; ++c)
        if (Cp437Glyph(static_cast<uint8_t>(c)) == glyph) byte = c;
      if (byte < 0) faults.push_back("not a glyph: " + glyph);
      else Put(static_cast<uint8_t>(byte));
    }
  }
}

void EmulatedOutput::Show(const Screen& screen, const ConsoleChange& change) {
  screen_ = &screen;
  TerminalNote(view_, screen, change);
}

void EmulatedOutput::Bell() {
  ++view_.bells;
  Sync();
}

void EmulatedOutput::Finish(const Screen& screen, std::string_view trailer) {
  Send(TerminalFinish(view_, screen, trailer));
}

void EmulatedOutput::Repaint() {
  if (view_.taken) view_.repaint = true;
}

void EmulatedOutput::Sync() {
  static const Screen blank;
  Send(TerminalFrame(view_, screen_ ? *screen_ : blank));
}

void EmulatedOutput::Send(const std::string& bytes) {
  if (bytes.empty()) return;
  writes_->push_back(bytes);
  term_->Feed(bytes);
}

Emulated::Emulated(const TerminalCaps& caps) : term(caps) {
  auto out = std::make_unique<EmulatedOutput>(&term, &writes, caps);
  output = out.get();
  ConsoleSetBackends(std::move(out), MakeScriptedInput(""));
}

Emulated::~Emulated() { UseTestConsole(); }

std::string Emulated::Bytes() {
  output->Sync();
  std::string all;
  for (const std::string& w : writes) all += w;
  writes.clear();
  return all;
}

namespace {

uint8_t Visible(uint8_t ch) { return ch == 0x00 || ch == 0xFF ? ' ' : ch; }

}  // namespace

void ExpectTerminalEqualsModel(const Emulator& term, const std::string& context) {
  ExpectTerminalEquals(term, ConsoleScreen(), context);
}

void ExpectTerminalEquals(const Emulator& term, const Screen& s, const std::string& context) {
  EXPECT_TRUE(term.faults.empty()) << context << ": " << term.faults[0];
  int differences = 0;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      const Cell& want = s.cells[y][x];
      const Cell& have = term.cells[y][x];
      uint8_t glyph = term.ascii ? static_cast<uint8_t>(Cp437LookAlike(want.ch)[0]) : Visible(want.ch);
      bool coloured = term.colours && glyph != ' ';
      bool same = glyph == Visible(have.ch) && (!coloured || want.attr == have.attr) &&
                  (!term.colours || !s.taken || term.black[y][x]);
      if (!same && differences++ < 3)
        ADD_FAILURE() << context << ": cell " << x + 1 << "," << y + 1 << " shows "
                      << int(have.ch) << "/" << int(have.attr) << (term.black[y][x] ? " on black" : "")
                      << ", model " << int(want.ch) << "/" << int(want.attr);
    }
  }
  EXPECT_EQ(term.x, s.x) << context;
  EXPECT_EQ(term.y, s.y) << context;
}

