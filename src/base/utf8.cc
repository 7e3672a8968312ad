// UTF-8 decoding by the standard's rules.
#include "base/utf8.h"

int Utf8Length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

char32_t DecodeUtf8(std::string_view bytes) {
  if (bytes.empty()) return kNotUtf8;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  int length = Utf8Length(p[0]);
  if (length == 0 || static_cast<size_t>(length) != bytes.size()) return kNotUtf8;
  // The payload bits of the lead byte, then six from each continuation.
  constexpr unsigned char kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  char32_t cp = p[0] & kLeadBits[length];
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return kNotUtf8;
    cp = cp << 6 | (p[i] & 0x3Fu);
  }
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kNotUtf8;
  return cp;
}

std::u16string Utf16FromUtf8(std::string_view utf8) {
  std::u16string wide;
  wide.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    int length = Utf8Length(static_cast<uint8_t>(utf8[i]));
    char32_t cp = length > 0 ? DecodeUtf8(utf8.substr(i, static_cast<size_t>(length))) : kNotUtf8;
    if (cp == kNotUtf8) {
      cp = '?';
      length = 1;
    }
    if (cp > 0xFFFF) {
      wide += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      wide += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<char16_t>(cp);
    }
    i += static_cast<size_t>(length);
  }
  return wide;
}
