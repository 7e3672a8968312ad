// Code page 437 against a locale's character set, through iconv: each glyph
// converted and converted back, so that only a glyph the set really has is
// sent, never a control byte.
#include "console/charset.h"

#include <iconv.h>

#include <string_view>

#include "base/utf8.h"
#include "console/cp437.h"

namespace {

// One conversion of `in`; false when iconv cannot convert all of it.
bool Convert(iconv_t cd, std::string_view in, std::string& out) {
  char buf[16];
  char* from = const_cast<char*>(in.data());
  size_t from_left = in.size();
  char* to = buf;
  size_t to_left = sizeof buf;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &from, &from_left, &to, &to_left) == static_cast<size_t>(-1) || from_left != 0) return false;
  if (iconv(cd, nullptr, nullptr, &to, &to_left) == static_cast<size_t>(-1)) return false;
  out.assign(buf, sizeof buf - to_left);
  return true;
}

// A code point that shows as a glyph: no C0 or C1 control, no DEL.
bool Printable(char32_t cp) { return cp >= 0x20 && cp != 0x7F && (cp < 0x80 || cp >= 0xA0) && cp != kNotUtf8; }

// The glyphs once for every byte, so that GlyphIn hands out views.
struct ByteStrings {
  char bytes[256];
  ByteStrings() {
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
  }
};
const ByteStrings kBytes;

}  // namespace

bool MakeCharset(const std::string& name, Charset& charset) {
  iconv_t to_set = iconv_open(name.c_str(), "UTF-8");
  if (to_set == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_t from_set = iconv_open("UTF-8", name.c_str());
  if (from_set == reinterpret_cast<iconv_t>(-1)) {
    iconv_close(to_set);
    return false;
  }
  charset.name = name;
  for (int16_t& b : charset.shown) b = -1;
  for (int16_t& b : charset.typed) b = -1;
  for (int b = 0x20; b < 0x7F; ++b) charset.shown[b] = charset.typed[b] = static_cast<int16_t>(b);
  std::string out, back;
  for (int b = 1; b < 255; ++b) {
    if (b >= 0x20 && b < 0x7F) continue;
    std::string_view glyph = Cp437Glyph(static_cast<uint8_t>(b));
    // One byte of the set that stands for the glyph and nothing else.
    if (!Convert(to_set, glyph, out) || out.size() != 1) continue;
    uint8_t byte = static_cast<uint8_t>(out[0]);
    if (byte < 0x80 || !Convert(from_set, out, back) || back != glyph || !Printable(DecodeUtf8(back)))
      continue;
    charset.shown[b] = byte;
  }
  for (int b = 0x80; b < 256; ++b) {
    char c = static_cast<char>(b);
    if (!Convert(from_set, std::string_view(&c, 1), out)) continue;
    char32_t cp = DecodeUtf8(out);
    if (!Printable(cp)) continue;
    int byte = Cp437FromCodePoint(cp);
    if (byte >= 0) charset.typed[b] = static_cast<int16_t>(byte);
  }
  iconv_close(to_set);
  iconv_close(from_set);
  return true;
}

std::string_view GlyphIn(const Charset* charset, uint8_t byte) {
  if (byte == 0x00 || byte == 0xFF) byte = ' ';
  if (charset && charset->shown[byte] >= 0)
    return std::string_view(&kBytes.bytes[charset->shown[byte]], 1);
  return Cp437LookAlike(byte);
}
