// The Windows console takes UTF-16, so no single-byte character set is
// ever looked for; a glyph without one shows as its ASCII look-alike.
#include "console/charset.h"

#include "console/cp437.h"

bool MakeCharset(const std::string&, Charset&) { return false; }

std::string_view GlyphIn(const Charset*, uint8_t byte) {
  return Cp437LookAlike(byte == 0x00 || byte == 0xFF ? ' ' : byte);
}
