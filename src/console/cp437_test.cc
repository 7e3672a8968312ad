// Code page 437: every byte's glyph against the code page's own listing, and
// the way back from a typed character.
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The Unicode code point of each byte, row by row as the code page is
// printed. 00 and FF are shown as blanks.
constexpr char32_t kCodePoints[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',  // 20
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '=', '>', '?',
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\', ']', '^', '_',
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '}', '~', 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,
};

std::string Utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST(Cp437Test, EveryByteHasItsGlyph) {
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(Cp437Glyph(static_cast<uint8_t>(b)), Utf8(kCodePoints[b])) << "byte " << b;
}

TEST(Cp437Test, TypedCharacterBackToItsByte) {
  for (int b = 1; b < 255; ++b) EXPECT_EQ(Cp437FromCodePoint(kCodePoints[b]), b) << "byte " << b;
  EXPECT_EQ(Cp437FromCodePoint(0x00A0), 0xFF);  // no-break space
  EXPECT_EQ(Cp437FromCodePoint(0x20AC), -1);    // euro sign
  EXPECT_EQ(Cp437FromCodePoint(0x00E3), -1);    // a tilde
  EXPECT_EQ(Cp437FromCodePoint(0x1F600), -1);
  EXPECT_EQ(Cp437FromCodePoint(0x07), -1);      // control characters are not glyphs
  EXPECT_EQ(Cp437FromCodePoint(0x00), -1);
}


TEST(Cp437Test, EveryGlyphHasAnAsciiLookAlike) {
  for (int b = 0; b < 256; ++b) {
    std::string_view look = Cp437LookAlike(static_cast<uint8_t>(b));
    ASSERT_EQ(look.size(), 1u) << b;
    EXPECT_GE(look[0], 0x20) << b;
    EXPECT_LE(look[0], 0x7E) << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(look[0], b) << "ASCII stays itself";
    }
  }
  struct {
    uint8_t byte;
    char look;
  } cases[] = {
      {0x00, ' '}, {0xFF, ' '}, {0xC4, '-'}, {0xCD, '-'}, {0xB3, '|'}, {0xBA, '|'},
      {0xDA, '+'}, {0xC9, '+'}, {0xCE, '+'}, {0xB0, '#'}, {0xB2, '#'}, {0xDB, '#'},
      {0xFE, '#'}, {0x82, 'e'}, {0x8E, 'A'}, {0x9A, 'U'}, {0xE1, 'B'}, {0x1A, '>'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437LookAlike(c.byte), std::string(1, c.look)) << int(c.byte);
}

}  // namespace
