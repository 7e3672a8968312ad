// The preview's text: glyphs, colours as SGR in ANSI order, the headings
// and the warnings, from screens the renderer made.
#include "preview/preview_text.h"

#include <gtest/gtest.h>

#include <string>

#include "preview/render.h"

namespace {

std::string Plain(const std::string& bulletin) { return PreviewRows(RenderBulletin(bulletin), false); }
std::string Colour(const std::string& bulletin) { return PreviewRows(RenderBulletin(bulletin), true); }

TEST(PreviewTextTest, PlainRowsAreGlyphsUpToTheLastCellThatShows) {
  struct {
    const char* name;
    std::string bulletin;
    std::string text;
  } cases[] = {
      {"nothing", "", ""},
      {"glyphs of the control range, 00 and FF blank", std::string("\x01\x02\x7F\xDA\x00\xFFx\xFE", 8),
       "☺☻⌂┌  x■\n"},
      {"trailing blanks go", "ab   \r\n", "ab\n"},
      {"inner empty rows stay, trailing ones go", "a\r\n\r\nb\r\n\r\n", "a\n\nb\n"},
      {"blanks on a colour show", "a|17  |16\r\n", "a  \n"},
      {"colour codes are not text", "|14a|10b", "ab\n"},
      {"the pause marker", "@9", "[Pause] Press any key to continue...\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Plain(c.bulletin), c.text) << c.name;
}

TEST(PreviewTextTest, ColoursInAnsiOrderWithBackgroundAndBlink) {
  // PC colour -> SGR foreground.
  const int fg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int c = 0; c < 16; ++c) {
    char pipe[8], want[32];
    std::snprintf(pipe, sizeof pipe, "|%02dx", c);
    std::snprintf(want, sizeof want, "\x1b[0;%d;40mx\x1b[0m\n", fg[c]);
    EXPECT_EQ(Colour(pipe), want) << pipe;
  }
  const int bg[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int c = 0; c < 8; ++c) {
    char pipe[8], want[32];
    std::snprintf(pipe, sizeof pipe, "|%02dx", c + 16);
    std::snprintf(want, sizeof want, "\x1b[0;37;%dmx\x1b[0m\n", bg[c]);
    EXPECT_EQ(Colour(pipe), want) << pipe;
  }
  struct {
    const char* name;
    std::string bulletin;
    std::string text;
  } cases[] = {
      {"one SGR per run", "|12Hi|07 x\r\n\r\n|14y",
       "\x1b[0;91;40mHi\x1b[0;37;40m x\x1b[0m\n\n\x1b[0;93;40my\x1b[0m\n"},
      {"blink", "\x1b[5;44mK\x1b[0mk", "\x1b[0;5;37;44mK\x1b[0;37;40mk\x1b[0m\n"},
      {"a blank's colour counts: it may show", "|17 |16 x", "\x1b[0;37;44m \x1b[0;37;40m x\x1b[0m\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Colour(c.bulletin), c.text) << c.name;
}

// Whatever the bulletin holds, only LF and whole SGR sequences reach the
// terminal.
TEST(PreviewTextTest, NoControlByteButLineEndsAndSgr) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string bulletin = all + "\r\n" + all + "|12" + all + "\x1b[1;5;31;47m" + all;
  for (bool colour : {false, true}) {
    std::string out = PreviewRows(RenderBulletin(bulletin), colour);
    for (size_t i = 0; i < out.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(out[i]);
      if (c == 0x1B) {
        ASSERT_TRUE(colour);
        size_t end = out.find('m', i);
        ASSERT_NE(end, std::string::npos);
        ASSERT_EQ(out.substr(i, 2), "\x1b[");
        for (size_t j = i + 2; j < end; ++j) ASSERT_TRUE(isdigit(out[j]) || out[j] == ';') << out.substr(i, end - i);
        i = end;
        continue;
      }
      ASSERT_TRUE(c >= 0x20 || c == '\n') << "byte " << int(c) << " at " << i << (colour ? " colour" : " plain");
    }
  }
}

TEST(PreviewTextTest, HeadingsAndWarnings) {
  EXPECT_EQ(PreviewHeading("MISC\\LOGON1.ASC", true), "== MISC\\LOGON1.ASC\n");
  EXPECT_EQ(PreviewHeading("MISC\\LOGON1.ANS", false), "\n== MISC\\LOGON1.ANS\n");
  // A name's bytes are glyphs too: no escape sequence through a setting.
  EXPECT_EQ(PreviewHeading("A\x1b[2J\xC9", true), "== A←[2J╔\n");

  ShownBulletin b{"B\x01.ANS", RenderBulletin(std::string(81, 'x') + "\r\n\r\n" + std::string(100, 'y'))};
  EXPECT_EQ(WrapWarnings(b),
            "rororido: B\\x01.ANS: row 1 is 81 columns wide and wraps\n"
            "rororido: B\\x01.ANS: row 4 is 100 columns wide and wraps\n");
  EXPECT_EQ(WrapWarnings({"fits", RenderBulletin(std::string(80, 'x'))}), "");
}

}  // namespace
