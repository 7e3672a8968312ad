// The frame walk and its three painters.
#include "bulletin/frame.h"

#include <iterator>
#include <limits>

#include "base/maker.h"

namespace {

constexpr int kFrameWidth = 80;
constexpr int kTitleIndent = 31;
// Box widths less their two corners, left to right.
constexpr int kBoxes[] = {5, 7, 8, 22, 21, 5};

// A column head: spaces before, text, spaces after; each fills its box.
struct Head {
  const char* text;
  int before;
  int after;
};
constexpr Head kHeads[] = {{"New", 1, 1},  {"#", 3, 3},         {"Time", 2, 2},
                           {"Name", 9, 9}, {"Call From", 6, 6}, {"BPS", 1, 1}};

struct Walk {
  const FramePainter& painter;
  std::string out;

  void Colour(FrameColour c) { out += painter.colours[c]; }
  void Byte(char c) { out += c; }
  void Text(std::string_view text) { out += text; }
  void Run(char c, int n) {
    if (static_cast<size_t>(n) <= painter.longest_literal_run) {
      out.append(static_cast<size_t>(n), c);
    } else {
      out += '\x19';
      out += c;
      out += static_cast<char>(n);
    }
  }
};

constexpr size_t kNoRepeat = std::numeric_limits<size_t>::max();

}  // namespace

const FramePainter kPlainPainter = {"", {}, kTitle, kNoRepeat, ""};

const FramePainter kAnsiPainter = {
    "\x1B[40m\x1B[2J",
    {"\x1B[0;1;47m", "\x1B[1;37m", "\x1B[0;30;47m", "\x1B[30m", "\x1B[0;31;47m", "\x1B[1;33m",
     "\x1B[37m"},
    kTitle,
    kNoRepeat,
    "\x1B[40m",
};

// Avatar sets an attribute with {16}{01} and the attribute byte.
const FramePainter kAvatarPainter = {
    "\x0C",
    {"\x16\x01\x7F", "\x16\x01\x7F", "\x16\x01\x70", "\x16\x01\x70", "\x16\x01\x74",
     "\x16\x01\x7E", "\x16\x01\x7F"},
    "Visitorlist v1.3",  // not kTitle: scripts that compare bulletins byte for byte rely on it
    3,
    "\x16\x01\x0F ",
};

std::string DrawFrame(const FramePainter& painter) {
  Walk w{painter, std::string(painter.open)};
  const int inner = kFrameWidth - 2;

  w.Colour(kFrameStart);
  w.Byte('\xDA');
  w.Run('\xC4', inner);
  w.Colour(kBlackEdge);
  w.Byte('\xBF');

  w.Colour(kWhiteEdge);
  w.Byte('\xB3');
  w.Run(' ', kTitleIndent);
  w.Colour(kRedTitle);
  w.Text(painter.title);
  w.Run(' ', inner - kTitleIndent - static_cast<int>(painter.title.size()));
  w.Colour(kBlackAfterTitle);
  w.Byte('\xB3');

  w.Colour(kWhiteEdge);
  w.Byte('\xC0');
  w.Colour(kBlackEdge);
  w.Run('\xC4', inner);
  w.Byte('\xD9');

  for (size_t i = 0; i < std::size(kBoxes); ++i) {
    if (i > 0) w.Colour(kBlackEdge);
    w.Byte('\xDA');
    w.Run('\xC4', kBoxes[i]);
    w.Colour(kWhiteEdge);
    w.Byte('\xBF');
  }

  for (const Head& h : kHeads) {
    w.Colour(kBlackEdge);
    w.Byte('\xB3');
    w.Run(' ', h.before);
    w.Colour(kYellowHead);
    w.Text(h.text);
    w.Run(' ', h.after);
    w.Colour(kWhiteAfterHead);
    w.Byte('\xB3');
  }

  for (int n : kBoxes) {
    w.Colour(kBlackEdge);
    w.Byte('\xC0');
    w.Colour(kWhiteEdge);
    w.Run('\xC4', n);
    w.Byte('\xD9');
  }

  w.out += painter.close;
  return w.out;
}
