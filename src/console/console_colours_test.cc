// The preview's colours on a console that takes no VT sequences.
#include "console/console_colours.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Pieces as "text@attribute|...", the attribute in hex.
std::string Shown(std::string_view text, uint16_t normal) {
  std::string out;
  for (const ColouredPiece& p : ColouredPieces(text, normal)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "@%02X|", p.attribute);
    out += std::string(p.text) + hex;
  }
  return out;
}

TEST(ConsoleColoursTest, SgrAsAttributes) {
  struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text keeps the console's own", "Welcome", "Welcome@07|"},
      {"yellow on blue, as the preview writes it", "\x1b[0;93;44mName\x1b[0m", "Name@1E|"},
      {"dim red on black", "\x1b[0;31;40mA", "A@04|"},
      {"blink changes nothing", "\x1b[0;5;37;41mB", "B@47|"},
      {"bright by 1", "\x1b[1;32mC", "C@0A|"},
      {"reset between pieces", "\x1b[0;36;45mD\x1b[0mE", "D@53|E@07|"},
      {"other sequences stay", "\x1b[2JF", "\x1b[2JF@07|"},
      {"a sequence cut short stays", "G\x1b[0;3", "G\x1b[0;3@07|"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.text, 0x07), c.shown) << c.what;
}

}  // namespace
