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

}  // namespace

bool SendsEcma48(const char* cup, const char* el, const char* csr, const char* sgr0) {
  if (!Present(cup) || !Present(el) || !Present(csr) || !Present(sgr0)) return false;
  // Row 5, column 10 and rows 2-24 tell the parameter forms apart.
  if (Unpadded(tiparm(cup, 4, 9)) != "\x1b[5;10H") return false;
  if (Unpadded(tiparm(csr, 1, 23)) != "\x1b[2;24r") return false;
  if (Unpadded(el) != "\x1b[K") return false;
  std::string reset = Unpadded(sgr0);
  return reset.find("\x1b[m") != std::string::npos || reset.find("\x1b[0m") != std::string::npos ||
         reset.find("\x1b[0;") != std::string::npos;
}

TerminalDescription DescribeTerminal() {
  TerminalDescription d;
  d.caps.ascii = !LocaleIsUtf8();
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
  if (!SendsEcma48(String("cup"), String("el"), String("csr"), String("sgr0"))) {
    d.kind = TerminalDescription::kUnsuitable;
  }
  d.caps.colours = tigetnum("colors") >= 8 && String("setaf") != nullptr;
  d.caps.bce = tigetflag("bce") > 0;
  del_curterm(cur_term);
  return d;
}

bool LocaleIsUtf8() {
  static const bool utf8 = [] {
    if (!setlocale(LC_CTYPE, "")) return false;
    const char* codeset = nl_langinfo(CODESET);
    bool is_utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    setlocale(LC_CTYPE, "C");
    return is_utf8;
  }();
  return utf8;
}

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
    out += byte < 0 ? std::string_view("?") : Cp437LookAlike(static_cast<uint8_t>(byte));
    i += length;
  }
  return out;
}
