// UTF-8 decoding: each lead byte's length, and whole sequences that are one
// character or not, at every edge of the standard's ranges.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Test, LengthFromTheLeadByte) {
  struct {
    int first, last;  // a range of lead bytes
    int length;
  } ranges[] = {
      {0x00, 0x7F, 1}, {0x80, 0xBF, 0}, {0xC0, 0xC1, 0}, {0xC2, 0xDF, 2},
      {0xE0, 0xEF, 3}, {0xF0, 0xF4, 4}, {0xF5, 0xFF, 0},
  };
  for (const auto& r : ranges)
    for (int b = r.first; b <= r.last; ++b)
      EXPECT_EQ(Utf8Length(static_cast<uint8_t>(b)), r.length) << "lead " << std::hex << b;
}

TEST(Utf8Test, WholeSequences) {
  struct {
    const char* what;
    std::string bytes;
    char32_t code_point;
  } cases[] = {
      {"ASCII", "A", U'A'},
      {"NUL", std::string(1, '\0'), 0},
      {"least of two bytes", "\xC2\x80", 0x80},
      {"e acute", "\xC3\xA9", 0xE9},
      {"most of two bytes", "\xDF\xBF", 0x7FF},
      {"least of three bytes", "\xE0\xA0\x80", 0x800},
      {"box drawing", "\xE2\x95\x90", 0x2550},
      {"last before the surrogates", "\xED\x9F\xBF", 0xD7FF},
      {"first after the surrogates", "\xEE\x80\x80", 0xE000},
      {"most of three bytes", "\xEF\xBF\xBF", 0xFFFF},
      {"least of four bytes", "\xF0\x90\x80\x80", 0x10000},
      {"emoji", "\xF0\x9F\x98\x80", 0x1F600},
      {"last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF},
      // Not one character.
      {"empty", "", kNotUtf8},
      {"continuation byte alone", "\x80", kNotUtf8},
      {"overlong two bytes", "\xC1\xBF", kNotUtf8},
      {"overlong three bytes", "\xE0\x9F\xBF", kNotUtf8},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", kNotUtf8},
      {"surrogate", "\xED\xA0\x80", kNotUtf8},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", kNotUtf8},
      {"lead byte F5", "\xF5\x80\x80\x80", kNotUtf8},
      {"cut short", "\xE2\x95", kNotUtf8},
      {"one byte too many", "\xC3\xA9\x80", kNotUtf8},
      {"two characters", "AB", kNotUtf8},
      {"ASCII where a continuation belongs", "\xC3" "A", kNotUtf8},
      {"lead where a continuation belongs", "\xE2\xC3\xA9", kNotUtf8},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.bytes), c.code_point) << c.what;
}

TEST(Utf8Test, Utf16ForTheWindowsConsole) {
  struct {
    const char* what;
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"ASCII and SGR", "\x1b[0;33mA", u"\x1b[0;33mA"},
      {"code page 437's glyphs", "\xE2\x95\x90\xE2\x96\x88", u"\u2550\u2588"},
      {"beyond the plane: a surrogate pair", "a\xF0\x9F\x98\x80" "b", u"a\U0001F600b"},
      {"a byte that starts nothing", "a\x80" "b", u"a?b"},
      {"cut short", "a\xE2\x95", u"a??"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16FromUtf8(c.utf8), c.wide) << c.what;
}

}  // namespace
