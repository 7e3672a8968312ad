// The terminal's description read through libtinfo, and the locale's
// character set, each asked once and then put back as it was.
#include "console/caps.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/environment.h"
#include "base/utf8.h"
#include "console/cp437.h"

// Last: term.h defines short lower-case macros (lines, columns, bell).
#include <curses.h>
#include <term.h>

namespace {

// A capability without its padding ("$<5>"), which a terminal never sees
// from a program that sends no delays.
std::string Unpadded(const char* cap) {
  std::string out;
  for (const char* p = cap; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

bool Present(const char* cap) { return cap != nullptr && cap != reinterpret_cast<const char*>(-1); }

const char* String(const char* name) {
  const char* cap = tigetstr(name);
  return Present(cap) ? cap : nullptr;
}

// A capability in the form we send: `form` once the padding is gone.
bool Is(const char* cap, std::string_view form) { return cap && Unpadded(cap) == form; }

struct LocaleInfo {
  bool utf8 = false;
  bool has_charset = false;
  Charset charset;
};

// LC_CTYPE as the environment sets it, read once and put back to "C".
const LocaleInfo& Locale() {
  static const LocaleInfo info = [] {
    LocaleInfo l;
    if (!setlocale(LC_CTYPE, "")) return l;
    const char* codeset = nl_langinfo(CODESET);
    std::string name = codeset ? codeset : "";
    bool single_byte = MB_CUR_MAX == 1;
    setlocale(LC_CTYPE, "C");
    l.utf8 = name == "UTF-8" || name == "utf8";
    if (l.utf8 || !single_byte || !MakeCharset(name, l.charset)) return l;
    // ASCII, or a set with no glyph of code page 437 beyond it, keeps the
    // look-alikes alone.
    for (int b = 0x80; b < 256; ++b) l.has_charset |= l.charset.typed[b] >= 0;
    for (int b = 0; b < 256; ++b) l.has_charset |= l.charset.shown[b] >= 0x80;
    return l;
  }();
  return info;
}

}  // namespace

bool CapsOfEntry(const TerminfoEntry& e, TerminalCaps& caps) {
  // Row 5, column 10 and rows 2-24 tell the parameter forms apart.
  if (!e.cup || Unpadded(tiparm(e.cup, 4, 9)) != "\x1b[5;10H") return false;
  caps.scroll_region = e.csr && Unpadded(tiparm(e.csr, 1, 23)) == "\x1b[2;24r";
  caps.erase_line = Is(e.el, "\x1b[K");
  caps.colours = e.colors >= 8 && e.setaf != nullptr;
  std::string reset = e.sgr0 ? Unpadded(e.sgr0) : "";
  bool sgr0 = reset.find("\x1b[m") != std::string::npos || reset.find("\x1b[0m") != std::string::npos ||
              reset.find("\x1b[0;") != std::string::npos;
  caps.reset = sgr0 || caps.colours;
  caps.bce = e.bce;
  caps.eager_wrap = e.am && !e.xenl;
  caps.fixed_wrap = caps.eager_wrap && !Is(e.rmam, "\x1b[?7l");
  return true;
}

TerminalDescription DescribeTerminal() {
  TerminalDescription d;
  d.caps.ascii = !LocaleIsUtf8();
  d.caps.charset = LocaleCharset();
  const char* term = std::getenv("TERM");
  d.term = term ? term : "";
  if (d.term.empty() || DumbTerminal()) {
    d.kind = TerminalDescription::kUnsuitable;
    return d;
  }
  int error = 0;
  if (setupterm(d.term.c_str(), 1, &error) != 0) {
    d.kind = error == 0 ? TerminalDescription::kUnknown : TerminalDescription::kUnsuitable;
    return d;
  }
  TerminfoEntry entry{.cup = String("cup"),
                      .el = String("el"),
                      .csr = String("csr"),
                      .sgr0 = String("sgr0"),
                      .rmam = String("rmam"),
                      .setaf = String("setaf"),
                      .colors = tigetnum("colors"),
                      .am = tigetflag("am") > 0,
                      .xenl = tigetflag("xenl") > 0,
                      .bce = tigetflag("bce") > 0};
  if (!CapsOfEntry(entry, d.caps)) d.kind = TerminalDescription::kUnsuitable;
  del_curterm(cur_term);
  return d;
}

bool LocaleIsUtf8() { return Locale().utf8; }

const Charset* LocaleCharset() { return Locale().has_charset ? &Locale().charset : nullptr; }

std::string ForStandardOutput(std::string_view utf8) {
  if (!StandardOutputIsTerminal() || LocaleIsUtf8()) return std::string(utf8);
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += utf8[i++];
      continue;
    }
    size_t length = static_cast<size_t>(std::max(1, Utf8Length(lead)));
    char32_t cp = DecodeUtf8(utf8.substr(i, length));
    int byte = cp == kNotUtf8 ? -1 : Cp437FromCodePoint(cp);
    out += byte < 0 ? std::string_view("?") : GlyphIn(LocaleCharset(), static_cast<uint8_t>(byte));
    i += length;
  }
  return out;
}
