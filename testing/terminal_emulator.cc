// The strict terminal of the tests, and the renderer's batches fed to it.
#include "testing/terminal_emulator.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "console/caps.h"
#include "console/cp437.h"
#include "testing/console.h"
#include "testing/tmux.h"

Emulator::Emulator() {
  for (auto& row : cells)
    for (Cell& c : row) c = Cell{' ', kNoColour};
}

Emulator::Emulator(const TerminalRules& r) : Emulator() { rules = r; }

Emulator::Emulator(const TerminalCaps& caps)
    : Emulator(TerminalRules{.bce = caps.bce,
                             .colours = caps.colours,
                             .ascii = caps.ascii,
                             .charset = caps.charset,
                             .region = caps.scroll_region,
                             .erase_line = caps.erase_line,
                             .sgr = caps.reset,
                             .eager_wrap = caps.eager_wrap,
                             .fixed_wrap = caps.fixed_wrap}) {}

// An erased cell: the background in force only where the terminal has bce.
void Emulator::Blank(int col, int row) {
  cells[row - 1][col - 1] = Cell{' ', kNoColour};
  black[row - 1][col - 1] = rules.bce && background;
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
  if (x == kColumns && y == kRows) ++bottom_right;
  if (x < kColumns) {
    ++x;
  } else if (autowrap && rules.eager_wrap) {
    // On the bottom row this scrolls the screen.
    x = 1;
    Index();
  } else if (autowrap) {
    wrap_pending = true;
  }
}

void Emulator::Sgr(const std::vector<int>& params) {
  static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI -> PC
  if (!rules.sgr) faults.push_back("SGR on a terminal without sgr0 or colours");
  for (int p : params) {
    if (!rules.colours && p != 0) faults.push_back("SGR " + std::to_string(p) + " without colours");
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
    if (!rules.fixed_wrap) autowrap = final == 'h';
    return;
  }
  if (final == 'r' && !rules.region) faults.push_back("CSI r without csr");
  if (final == 'K' && !rules.erase_line) faults.push_back("CSI K without el");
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
    } else if (rules.ascii) {
      int byte = b < 0x80 ? b : -1;
      for (int c = 0; c < 256 && byte < 0 && rules.charset; ++c)
        if (rules.charset->shown[c] == b) byte = c;
      if (byte < 0) faults.push_back("not in the character set: " + std::to_string(b));
      else Put(static_cast<uint8_t>(byte));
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
  Send(TerminalBatch(view_, screen_ ? *screen_ : blank));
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

Emulated::Emulated(const TerminalKind& kind) : term(kind.rules) {
  auto out = std::make_unique<EmulatedOutput>(&term, &writes, kind.caps);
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
      // Where the wrap cannot be turned off, row 25 column 80 is never
      // written on a taken screen: it would scroll.
      if (term.rules.fixed_wrap && s.taken && y == kRows - 1 && x == kColumns - 1) continue;
      const Cell& want = s.cells[y][x];
      const Cell& have = term.cells[y][x];
      // A glyph the character set has shows as itself, any other as its look-alike.
      const TerminalRules& r = term.rules;
      uint8_t glyph = Visible(want.ch);
      if (r.ascii && !(r.charset && r.charset->shown[glyph] >= 0))
        glyph = static_cast<uint8_t>(Cp437LookAlike(want.ch)[0]);
      bool coloured = r.colours && glyph != ' ';
      bool same = glyph == Visible(have.ch) && (!coloured || want.attr == have.attr) &&
                  (!r.colours || !s.taken || term.black[y][x]);
      if (!same && differences++ < 3)
        ADD_FAILURE() << context << ": cell " << x + 1 << "," << y + 1 << " shows "
                      << int(have.ch) << "/" << int(have.attr) << (term.black[y][x] ? " on black" : "")
                      << ", model " << int(want.ch) << "/" << int(want.attr);
    }
  }
  EXPECT_EQ(term.x, s.x) << context;
  EXPECT_EQ(term.y, s.y) << context;
}


namespace {

// The terminals of the kinds, by their terminfo names.
constexpr const char* kEntries[] = {
    "xterm",      // everything
    "screen",     // no bce (GNU screen, tmux)
    "vt100",      // no colours
    "ansi",       // no scroll region; wraps at once and cannot be told not to
    "ansi.sys",   // no scroll region; wraps at once, can be told not to
    "cygwin",     // as ansi
    "sun",        // as ansi, and no colours
    "scoansi",    // no erase of the ECMA-48 form
    "vt100-nav",  // no reset and no colours: no SGR at all
};

// A capability of infocmp's text without its padding ("$<5>").
std::string Unpadded(std::string cap) {
  for (size_t at; (at = cap.find("$<")) != std::string::npos;) {
    size_t end = cap.find('>', at);
    if (end == std::string::npos) break;
    cap.erase(at, end - at + 1);
  }
  return cap;
}

// What `infocmp -1` says of an entry: the rules of a terminal that follows
// it. False when the system has no such entry.
bool RulesOfEntry(const std::string& name, TerminalRules& rules) {
  ToolRun run = RunTool({"infocmp", "-1", name});
  if (run.status != 0) return false;
  std::map<std::string, std::string> caps;  // booleans map to ""
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '\t') continue;
    line = line.substr(1, line.size() - 1);
    if (!line.empty() && line.back() == ',') line.pop_back();
    size_t at = line.find_first_of("=#");
    caps[line.substr(0, at)] = at == std::string::npos ? "" : line.substr(at + 1);
  }
  auto has = [&](const char* cap) { return caps.count(cap) > 0; };
  auto is = [&](const char* cap, const char* form) { return has(cap) && Unpadded(caps[cap]) == form; };
  std::string sgr0 = has("sgr0") ? Unpadded(caps["sgr0"]) : "";
  rules.bce = has("bce");
  rules.colours = has("colors") && std::stoi(caps["colors"], nullptr, 0) >= 8 && has("setaf");
  rules.region = is("csr", "\\E[%i%p1%d;%p2%dr");
  rules.erase_line = is("el", "\\E[K");
  rules.sgr = rules.colours || sgr0.rfind("\\E[m", 0) == 0 || sgr0.rfind("\\E[0m", 0) == 0 ||
              sgr0.rfind("\\E[0;", 0) == 0;
  rules.eager_wrap = has("am") && !has("xenl");
  rules.fixed_wrap = rules.eager_wrap && !is("rmam", "\\E[?7l");
  return true;
}

struct Kinds {
  std::vector<TerminalKind> kinds;
  std::vector<std::string> missing;
};

const Kinds& AllKinds() {
  static const Kinds all = [] {
    Kinds k;
    const char* was = getenv("TERM");
    std::string saved = was ? was : "";
    for (const char* name : kEntries) {
      TerminalKind kind{name, {}, {}};
      setenv("TERM", name, 1);
      TerminalDescription d = DescribeTerminal();
      if (!RulesOfEntry(name, kind.rules)) {
        k.missing.push_back(name);
        continue;
      }
      // The test's own locale is no kind of its own.
      kind.caps = d.caps;
      kind.caps.ascii = false;
      kind.caps.charset = nullptr;
      k.kinds.push_back(kind);
    }
    if (was) setenv("TERM", saved.c_str(), 1);
    else unsetenv("TERM");
    static Charset latin1;
    if (!k.kinds.empty() && k.kinds[0].name == "xterm") {
      TerminalKind ascii = k.kinds[0];
      ascii.name = "xterm, ASCII";
      ascii.caps.ascii = ascii.rules.ascii = true;
      k.kinds.push_back(ascii);
      if (MakeCharset("ISO-8859-1", latin1)) {
        TerminalKind latin = ascii;
        latin.name = "xterm, ISO-8859-1";
        latin.caps.charset = latin.rules.charset = &latin1;
        k.kinds.push_back(latin);
      }
    }
    return k;
  }();
  return all;
}

}  // namespace

const std::vector<TerminalKind>& TerminalKinds() { return AllKinds().kinds; }
const std::vector<std::string>& TerminalKindsMissing() { return AllKinds().missing; }

const TerminalKind* FindTerminalKind(const std::string& name) {
  for (const TerminalKind& kind : TerminalKinds())
    if (kind.name == name) return &kind;
  return nullptr;
}
