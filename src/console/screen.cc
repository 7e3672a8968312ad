// The screen model's rules for written bytes, and the model as text.
#include "console/screen.h"

#include "console/cp437.h"

namespace {

// Returns whether the row moved past the bottom (the screen scrolls instead).
bool NextRow(int& y) {
  if (y < kRows) {
    ++y;
    return false;
  }
  return true;
}

}  // namespace

TextStep StepText(int& x, int& y, uint8_t byte) {
  TextStep step;
  switch (byte) {
    case 0x07:
      step.kind = TextStep::kBell;
      break;
    case 0x08:
      if (x > 1) {
        step.kind = TextStep::kBackspace;
        --x;
      }
      break;
    case 0x0A:
      step.kind = TextStep::kLineFeed;
      step.scrolled = NextRow(y);
      break;
    case 0x0D:
      step.kind = TextStep::kCarriageReturn;
      x = 1;
      break;
    default:
      step.kind = TextStep::kGlyph;
      step.x = x;
      step.y = y;
      if (++x > kColumns) {
        x = 1;
        step.wrapped = true;
        step.scrolled = NextRow(y);
      }
  }
  return step;
}

std::string ScreenText(const Screen& screen) {
  std::string rows[kRows];
  int last = 0;
  for (int y = 0; y < kRows; ++y) {
    for (const Cell& c : screen.cells[y]) rows[y] += Cp437Glyph(c.ch);
    while (!rows[y].empty() && rows[y].back() == ' ') rows[y].pop_back();
    if (!rows[y].empty()) last = y + 1;
  }
  std::string text;
  for (int y = 0; y < last; ++y) text += rows[y] + "\n";
  return text;
}
