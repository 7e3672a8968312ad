// The rules of written bytes, as every writer of text follows them: where
// the cursor goes for each byte, at the edges of the screen.
#include "console/screen.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenTest, EachWrittenByteMovesTheCursorByTheRules) {
  struct {
    const char* what;
    int x, y;
    uint8_t byte;
    TextStep::Kind kind;
    int to_x, to_y;
    bool wrapped, scrolled;
  } cases[] = {
      {"bell", 10, 5, 0x07, TextStep::kBell, 10, 5, false, false},
      {"backspace", 10, 5, 0x08, TextStep::kBackspace, 9, 5, false, false},
      {"backspace in column 1", 1, 5, 0x08, TextStep::kNone, 1, 5, false, false},
      {"line feed", 10, 5, 0x0A, TextStep::kLineFeed, 10, 6, false, false},
      {"line feed on row 25", 10, 25, 0x0A, TextStep::kLineFeed, 10, 25, false, true},
      {"carriage return", 10, 5, 0x0D, TextStep::kCarriageReturn, 1, 5, false, false},
      {"glyph", 10, 5, 'a', TextStep::kGlyph, 11, 5, false, false},
      {"glyph in column 79", 79, 5, 'a', TextStep::kGlyph, 80, 5, false, false},
      {"glyph in column 80", 80, 5, 'a', TextStep::kGlyph, 1, 6, true, false},
      {"glyph in column 80 of row 25", 80, 25, 'a', TextStep::kGlyph, 1, 25, true, true},
      {"00 is a glyph", 3, 3, 0x00, TextStep::kGlyph, 4, 3, false, false},
      {"ESC is a glyph", 3, 3, 0x1B, TextStep::kGlyph, 4, 3, false, false},
      {"1A is a glyph", 3, 3, 0x1A, TextStep::kGlyph, 4, 3, false, false},
      {"FF is a glyph", 3, 3, 0xFF, TextStep::kGlyph, 4, 3, false, false},
  };
  for (const auto& c : cases) {
    int x = c.x, y = c.y;
    TextStep step = StepText(x, y, c.byte);
    EXPECT_EQ(step.kind, c.kind) << c.what;
    EXPECT_EQ(x, c.to_x) << c.what;
    EXPECT_EQ(y, c.to_y) << c.what;
    EXPECT_EQ(step.wrapped, c.wrapped) << c.what;
    EXPECT_EQ(step.scrolled, c.scrolled) << c.what;
    if (c.kind == TextStep::kGlyph) {
      EXPECT_EQ(step.x, c.x) << c.what << ": the cell it fills";
      EXPECT_EQ(step.y, c.y) << c.what << ": the cell it fills";
    }
  }
}

}  // namespace
