// What the terminal on standard output can do, from its terminfo
// description (TERM, through libtinfo) and the locale's character set.
#pragma once

#include <string>
#include <string_view>

// How the terminal backend draws.
struct TerminalCaps {
  bool colours = true;  // colour codes are sent (8 colours or more)
  bool bce = true;      // erases fill with the current background
  bool ascii = false;   // only ASCII is sent: the locale is not UTF-8
};

struct TerminalDescription {
  enum Kind {
    kEcma48,      // the description's sequences are the ones we send
    kUnknown,     // terminfo does not know TERM: xterm-like is assumed
    kUnsuitable,  // dumb, no TERM, or no ECMA-48 cursor addressing
  } kind = kEcma48;
  TerminalCaps caps;
  std::string term;  // TERM as given, empty when unset
};

// The description of TERM; no curses screen is set up.
TerminalDescription DescribeTerminal();

// The four capabilities the renderer relies on, as terminfo gives them
// (null when absent): whether they are the ECMA-48 forms it sends.
bool SendsEcma48(const char* cup, const char* el, const char* csr, const char* sgr0);

// Whether LC_ALL, LC_CTYPE or LANG name a UTF-8 character set. Read once;
// the process stays in the "C" locale.
bool LocaleIsUtf8();

// UTF-8 text as standard output can take it: as it is, unless standard
// output is a terminal whose locale is not UTF-8; then each glyph outside
// ASCII becomes its ASCII look-alike ("?" for one code page 437 lacks).
std::string ForStandardOutput(std::string_view utf8);
