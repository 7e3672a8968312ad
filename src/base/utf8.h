// UTF-8 decoding, the one decoder: for characters typed on a terminal and
// for the glyph table's way back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What DecodeUtf8 gives for bytes that are not one character.
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// The length of the sequence that `lead` starts: 1 for ASCII, 2 to 4 for a
// lead byte, 0 for a byte that starts none (a continuation byte, C0, C1,
// F5-FF).
int Utf8Length(uint8_t lead);

// The code point of exactly one character, or kNotUtf8: a length other than
// its lead's, a byte that does not continue it, an overlong form, a
// surrogate, or beyond U+10FFFF.
char32_t DecodeUtf8(std::string_view bytes);

// UTF-8 text in UTF-16, as the Windows console takes it: a character beyond
// the Basic Multilingual Plane as its surrogate pair, each byte that is no
// character as "?".
std::u16string Utf16FromUtf8(std::string_view utf8);
