// Code page 437's look-alikes, and Unicode back to code page 437.
#include "console/cp437.h"

#include "base/utf8.h"

namespace {

// The ASCII look-alike of each glyph, for a terminal that is not UTF-8: box
// pieces as + - |, shades and blocks as #, letters without their accents.
constexpr char kLookAlikes[257] =
    " oo*****#o#oo***><|!PS_|^v><L-^v !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>###|++++++|+++++"
    "++++-++++++++-+++++++++++++#####aBGpSsutFOOd8fen=+><()/~o..vn2# ";

}  // namespace

std::string_view Cp437LookAlike(uint8_t byte) { return std::string_view(&kLookAlikes[byte], 1); }

int Cp437FromCodePoint(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<int>(code_point);
  if (code_point == 0xA0) return 0xFF;
  for (int b = 1; b < 255; ++b) {
    if (DecodeUtf8(Cp437Glyph(static_cast<uint8_t>(b))) == code_point) return b;
  }
  return -1;
}
