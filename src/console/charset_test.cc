// The character sets of locales that are not UTF-8: the glyphs each has,
// sent as its own bytes, the look-alikes for the rest, and typed bytes
// back into code page 437.
#include "console/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"

namespace {

TEST(CharsetTest, EachSetShowsTheGlyphsItHas) {
  struct {
    const char* set;
    uint8_t cp437;     // a code page 437 byte
    const char* shown;  // what the terminal is sent for it
  } cases[] = {
      {"ISO-8859-1", 0x82, "\xE9"},   // é
      {"ISO-8859-1", 0x81, "\xFC"},   // ü
      {"ISO-8859-1", 0xA4, "\xF1"},   // ñ
      {"ISO-8859-1", 0xAB, "\xBD"},   // ½
      {"ISO-8859-1", 0xAE, "\xAB"},   // «
      {"ISO-8859-1", 0xE1, "\xDF"},   // ß
      {"ISO-8859-1", 0x15, "\xA7"},   // § among the glyphs of 01-1F
      {"ISO-8859-1", 0xC4, "-"},      // box drawing: its look-alike
      {"ISO-8859-1", 0x9F, "f"},      // ƒ is not in it
      {"ISO-8859-1", 0xFF, " "},      // shows as a blank
      {"ISO-8859-1", 'A', "A"},
      {"ISO-8859-15", 0xAC, "%"},     // ¼ gave way to Œ
      {"ISO-8859-15", 0xAB, "%"},     // ½ too
      {"ISO-8859-15", 0x82, "\xE9"},
      {"CP1252", 0x9F, "\x83"},       // ƒ
      {"CP1252", 0x82, "\xE9"},
      {"KOI8-R", 0xC4, "\x80"},       // KOI8-R has the box pieces
      {"ANSI_X3.4-1968", 0x82, "e"},
  };
  for (const auto& c : cases) {
    Charset set;
    ASSERT_TRUE(MakeCharset(c.set, set)) << c.set;
    EXPECT_EQ(std::string(GlyphIn(&set, c.cp437)), c.shown) << c.set << " " << int(c.cp437);
  }
  EXPECT_EQ(std::string(GlyphIn(nullptr, 0x82)), "e") << "no set: ASCII";
  Charset unknown;
  EXPECT_FALSE(MakeCharset("NO-SUCH-SET", unknown));
}

TEST(CharsetTest, NoControlByteIsEverSent) {
  for (const char* name : {"ISO-8859-1", "ISO-8859-15", "CP1252", "KOI8-R", "ANSI_X3.4-1968"}) {
    Charset set;
    ASSERT_TRUE(MakeCharset(name, set)) << name;
    for (int b = 0; b < 256; ++b) {
      unsigned char shown = static_cast<unsigned char>(GlyphIn(&set, static_cast<uint8_t>(b))[0]);
      // 80-9F are controls in the ISO sets, letters in CP1252 and KOI8-R.
      bool c1 = shown >= 0x80 && shown < 0xA0 && std::string(name).starts_with("ISO-8859");
      EXPECT_TRUE(shown >= 0x20 && shown != 0x7F && !c1) << name << ": " << b << " as " << int(shown);
    }
  }
}

// A typed byte of the set is its glyph's code page 437 byte, or nothing.
TEST(CharsetTest, TypedBytesArriveAsCodePage437) {
  Charset latin1, cp1252;
  ASSERT_TRUE(MakeCharset("ISO-8859-1", latin1));
  ASSERT_TRUE(MakeCharset("CP1252", cp1252));
  struct {
    const Charset* set;
    std::string typed, keys;
  } cases[] = {
      {&latin1, "a\xE9" "b", "a\x82" "b"},
      {&latin1, "\xFC\xF1\xDF\xBD\xA0", "\x81\xA4\xE1\xAB\xFF"},
      {&latin1, "\xA4x", "x"},          // ¤ has no glyph there
      {&latin1, "\x85\x9Bx", "x"},      // C1 controls
      {&latin1, "\x1b[A", std::string("\0\x48", 2)},
      {&cp1252, "\x83\x80x", "\x9Fx"},  // ƒ; € has no glyph
      {nullptr, "\xE9x", "x"},          // ASCII: dropped
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    d.ascii = true;
    d.charset = c.set;
    std::string keys;
    for (unsigned char b : c.typed) KeyFeed(d, b, keys);
    EXPECT_EQ(keys, c.keys) << c.typed;
  }
}

}  // namespace
