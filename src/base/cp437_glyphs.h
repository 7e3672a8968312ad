// Code page 437, the character set of every file and screen of the program,
// and its glyphs in Unicode.
#pragma once

#include <cstdint>
#include <string_view>

// The glyph of a byte in UTF-8. 00 and FF show as a blank; 01-1F and 7F as
// their graphic glyphs (smileys, arrows, the house).
std::string_view Cp437Glyph(uint8_t byte);
