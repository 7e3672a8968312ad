// A terminal's single-byte character set, for a locale that is not UTF-8:
// which code page 437 glyphs it has and what its typed bytes stand for,
// found once through iconv.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Charset {
  std::string name;      // as iconv knows it ("ISO-8859-1")
  int16_t shown[256];    // the byte that shows each code page 437 glyph, -1 for none
  int16_t typed[256];    // the code page 437 byte a typed byte stands for, -1 for none
};

// The tables of `name`; false when iconv does not know it. ASCII itself
// gives no glyph beyond 7E, as if it were not known.
bool MakeCharset(const std::string& name, Charset& charset);

// The glyph of a code page 437 byte on a terminal of `charset` (null: ASCII
// only): the byte that shows it, or its ASCII look-alike. 00 and FF show as
// blanks.
std::string_view GlyphIn(const Charset* charset, uint8_t byte);
