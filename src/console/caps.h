// What the terminal on standard output can do, from its terminfo
// description (TERM, through libtinfo) and the locale's character set.
#pragma once

#include <string>
#include <string_view>

#include "console/charset.h"

// How the terminal backend draws.
struct TerminalCaps {
  bool colours = true;  // colour codes are sent (8 colours or more)
  bool bce = true;      // erases fill with the current background
  bool ascii = false;   // the locale is not UTF-8: glyphs of `charset`, or ASCII look-alikes
  const Charset* charset = nullptr;  // the locale's single-byte set, null for ASCII only
  bool scroll_region = true;  // csr: rows scroll in a region; without it they are drawn anew
  bool erase_line = true;     // el: erase to the end of a row; without it blanks are written
  bool reset = true;          // attributes may be reset (sgr0, or colours); else no SGR at all
  // A glyph in column 80 moves the cursor on at once while autowrap is on
  // (am without xenl).
  bool eager_wrap = false;
  // That wrap cannot be turned off (no rmam): row 25 column 80 is never
  // written, since it would scroll the screen.
  bool fixed_wrap = false;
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

// A terminfo entry's capabilities as it gives them, strings null when absent.
struct TerminfoEntry {
  const char* cup = nullptr;
  const char* el = nullptr;
  const char* csr = nullptr;
  const char* sgr0 = nullptr;
  const char* rmam = nullptr;
  const char* setaf = nullptr;
  int colors = -1;
  bool am = false, xenl = false, bce = false;
};
// What the backend may send to a terminal of `entry`: false when its cursor
// addressing is not the ECMA-48 form; each other capability that is missing
// or not in the form we send is done without.
bool CapsOfEntry(const TerminfoEntry& entry, TerminalCaps& caps);

// Whether LC_ALL, LC_CTYPE or LANG name a UTF-8 character set. Read once;
// the process stays in the "C" locale.
bool LocaleIsUtf8();
// The locale's character set when it is neither UTF-8 nor ASCII, is
// single-byte and known to iconv; null otherwise. Read once, as above.
const Charset* LocaleCharset();

// UTF-8 text as standard output can take it: as it is, unless standard
// output is a terminal whose locale is not UTF-8; then each glyph outside
// ASCII becomes its byte in the locale's character set or its ASCII
// look-alike ("?" for one code page 437 lacks).
std::string ForStandardOutput(std::string_view utf8);
