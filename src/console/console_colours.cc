// SGR colours as console attributes.
#include "console/console_colours.h"

namespace {

constexpr uint16_t kBlue = 1, kGreen = 2, kRed = 4, kBright = 8;

// ANSI's colour order (red is 1) in the console's bits (blue is 1).
uint16_t ConsoleColour(int ansi) {
  return static_cast<uint16_t>(((ansi & 1) ? kRed : 0) | ((ansi & 2) ? kGreen : 0) | ((ansi & 4) ? kBlue : 0));
}

uint16_t Apply(uint16_t attribute, int code, uint16_t normal) {
  if (code == 0) return normal;
  if (code == 1) return attribute | kBright;
  if (code >= 30 && code <= 37) return static_cast<uint16_t>((attribute & ~0x7) | ConsoleColour(code - 30));
  if (code >= 90 && code <= 97)
    return static_cast<uint16_t>((attribute & ~0xF) | ConsoleColour(code - 90) | kBright);
  if (code >= 40 && code <= 47) return static_cast<uint16_t>((attribute & ~0x70) | ConsoleColour(code - 40) << 4);
  return attribute;
}

}  // namespace

std::vector<ColouredPiece> ColouredPieces(std::string_view text, uint16_t normal) {
  std::vector<ColouredPiece> pieces;
  uint16_t attribute = normal;
  size_t start = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\x1b' || at + 1 >= text.size() || text[at + 1] != '[') continue;
    size_t end = at + 2;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
    if (end >= text.size() || text[end] != 'm') continue;
    if (at > start) pieces.push_back({text.substr(start, at - start), attribute});
    int code = 0;
    for (size_t i = at + 2; i <= end; ++i) {
      if (text[i] == ';' || text[i] == 'm') {
        attribute = Apply(attribute, code, normal);
        code = 0;
      } else {
        code = code * 10 + (text[i] - '0');
      }
    }
    start = end + 1;
    at = end;
  }
  if (start < text.size()) pieces.push_back({text.substr(start), attribute});
  return pieces;
}
