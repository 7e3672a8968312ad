// Code page 437's glyphs on the screens: the table (base/cp437_glyphs.h),
// its ASCII look-alikes, and the way back from Unicode.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/cp437_glyphs.h"

// Its ASCII look-alike, one byte from 20 to 7E.
std::string_view Cp437LookAlike(uint8_t byte);

// The byte whose glyph is this code point, or -1 when there is none.
int Cp437FromCodePoint(char32_t code_point);
