// The preview's text: glyphs, colours as SGR in ANSI order, the headings
// and the warnings, from screens the renderer made.
#include "preview/preview_text.h"

#include <gtest/gtest.h>

#include <string>

#include "preview/render.h"

namespace {

std::string Plain(const std::string& bulletin) { return PreviewRows(RenderBulletin(bulletin), false); }
std::string Colour(const std::string& bulletin) { return PreviewRows(RenderBulletin(bulletin), true); }

// The rest of a coloured row after `used` cells: blanks on black to column
// 80, under an SGR of their own unless the last run was grey on black.
std::string Rest(int used, bool grey_before = false) {
  return (grey_before ? "" : "\x1b[0;37;40m") + std::string(static_cast<size_t>(80 - used), ' ') + "\x1b[0m\n";
}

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
    std::snprintf(want, sizeof want, "\x1b[0;%d;40mx", fg[c]);
    EXPECT_EQ(Colour(pipe), want + Rest(1, c == 7)) << pipe;
  }
  const int bg[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int c = 0; c < 8; ++c) {
    char pipe[8], want[32];
    std::snprintf(pipe, sizeof pipe, "|%02dx", c + 16);
    std::snprintf(want, sizeof want, "\x1b[0;37;%dmx", bg[c]);
    EXPECT_EQ(Colour(pipe), want + Rest(1, c == 0)) << pipe;
  }
  struct {
    const char* name;
    std::string bulletin;
    std::string text;
  } cases[] = {
      {"one SGR per run, every row to column 80", "|12Hi|07 x\r\n\r\n|14y",
       "\x1b[0;91;40mHi\x1b[0;37;40m x" + Rest(4, true) + Rest(0) + "\x1b[0;93;40my" + Rest(1)},
      {"blink", "\x1b[5;44mK\x1b[0mk", "\x1b[0;5;37;44mK\x1b[0;37;40mk" + Rest(2, true)},
      {"a blank's colour counts: it may show", "|17 |16 x", "\x1b[0;37;44m \x1b[0;37;40m x" + Rest(3, true)},
      {"cells that do not show are blanks on black", "ab|12\x1b[5m  \x16\x01\x0F\x00\xFF\r\n",
       "\x1b[0;37;40mab" + Rest(2, true)},
      {"the separator of a page in dark grey", "a\x0C" "b", "\x1b[0;37;40ma" + Rest(1, true) + "\x1b[0;90;40m" +
       [] { std::string s; for (int i = 0; i < 80; ++i) s += "─"; return s; }() + "\x1b[0m\n\x1b[0;37;40mb" + Rest(1, true)},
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

  // In order of rows, both kinds; a frame row is meant to fill its row
  // (its line end adds an empty row all the same: row 6).
  std::string frame = "\xDA" + std::string(78, '\xC4') + "\xBF\r\n";
  ShownBulletin d{"D.ANS", RenderBulletin(std::string(80, 'x') + "\r\n" + std::string(81, 'y') + "\r\n" + frame +
                                          std::string(80, 'z') + "\n")};
  EXPECT_EQ(WrapWarnings(d),
            "rororido: D.ANS: row 1 is 80 columns wide and its line end adds an empty row\n"
            "rororido: D.ANS: row 3 is 81 columns wide and wraps\n"
            "rororido: D.ANS: row 7 is 80 columns wide and its line end adds an empty row\n");
  EXPECT_EQ(LeftOutNote(d), "");
}

TEST(PreviewTextTest, RowsLeftOutAreCounted) {
  ShownBulletin tall{"T\x1b.ANS", RenderBulletin(std::string(10100, '\n') + "x")};
  EXPECT_EQ(LeftOutNote(tall), "rororido: T\\x1B.ANS: the first 101 rows are left out (the preview keeps the last 10000)\n");
  EXPECT_EQ(PreviewRows(tall.screen, false), std::string(9999, '\n') + "x\n");
  ShownBulletin kept{"K.ANS", RenderBulletin(std::string(9975, '\n') + "x")};
  EXPECT_EQ(LeftOutNote(kept), "");
}

}  // namespace
