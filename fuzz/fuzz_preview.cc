// Fuzz target: the preview's renderer and its three writers on arbitrary
// bulletin bytes. The model stays inside its bounds; the terminal text
// holds no control byte but LF and whole SGR sequences, the plain text none
// but LF; the page's rows are escaped text whose letters are the plain
// preview's; every wrapped row and every doubled line end lies inside the
// rows kept, in order, one a row; the bytes in two pieces cut anywhere give
// the same screen.
//
// Input: the bulletin's bytes (the first byte also says where to cut).
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "preview/html_page.h"
#include "preview/preview_text.h"
#include "preview/render.h"

namespace {

void CheckModel(const CallerScreen& s) {
  if (s.rows.size() < static_cast<size_t>(kCallerRows) || s.rows.size() > kCallerRowsKept)
    Broken("%zu rows", s.rows.size());
  if (s.x < 1 || s.x > kCallerColumns || s.y < 1 || s.y > kCallerRows) Broken("cursor at %d,%d", s.x, s.y);
  if (s.saved_x < 1 || s.saved_x > kCallerColumns || s.saved_y < 1 || s.saved_y > kCallerRows)
    Broken("saved cursor at %d,%d", s.saved_x, s.saved_y);
  for (const CallerRow& row : s.rows)
    for (const CallerCell& c : row)
      if (c.fg > 15 || c.bg > 7) Broken("cell colour %d on %d", c.fg, c.bg);
  long all = s.dropped + static_cast<long>(s.rows.size());
  long last = s.dropped;
  for (const WrappedRow& w : s.wrapped) {
    if (w.row <= last || w.row > all || w.width <= kCallerColumns) Broken("wrapped row %ld of %ld", w.row, w.width);
    last = w.row;
  }
  last = s.dropped;
  for (long row : s.doubled) {
    if (row <= last || row > all) Broken("doubled line end on row %ld", row);
    last = row;
  }
}

void CheckPieces(std::string_view bytes, const CallerScreen& whole) {
  size_t cut = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]) * bytes.size() / 256;
  Rendering r;
  RenderPiece(r, bytes.substr(0, cut));
  RenderPiece(r, bytes.substr(cut));
  FinishRendering(r);
  const CallerScreen& s = r.screen;
  if (s.rows != whole.rows || s.x != whole.x || s.y != whole.y || s.dropped != whole.dropped ||
      s.wrapped != whole.wrapped || s.doubled != whole.doubled)
    Broken("cut at %zu: another screen", cut);
}

void CheckText(const std::string& text, bool colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x1B && colour) {
      if (text.compare(i, 4, "\x1b[0;") != 0 && text.compare(i, 4, "\x1b[0m") != 0) Broken("escape at %zu", i);
      size_t end = text.find('m', i);
      if (end == std::string::npos) Broken("open escape at %zu", i);
      for (size_t j = i + 2; j < end; ++j)
        if ((text[j] < '0' || text[j] > '9') && text[j] != ';') Broken("byte %d in an SGR", text[j]);
      i = end;
    } else if (c < 0x20 && c != '\n') {
      Broken("control byte %02X at %zu (%s)", c, i, colour ? "colour" : "plain");
    }
  }
}

// The page's one <pre>: only our spans as tags, and, with the tags gone
// and the three entities decoded, the plain preview.
void CheckPage(const std::string& page, const std::string& plain) {
  const std::string open = "<pre class=\"screen\">\n";
  size_t start = page.find(open), end = page.rfind("</pre>");
  if (start == std::string::npos || end == std::string::npos || end < start) Broken("no <pre>");
  std::string_view body(page.data() + start + open.size(), end - start - open.size());
  std::string text;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '<') {
      size_t close = body.find('>', i);
      std::string_view tag = body.substr(i, close == std::string_view::npos ? body.size() - i : close - i + 1);
      if (tag != "</span>" && tag.substr(0, 13) != "<span class=\"") Broken("tag in a row");
      i = close;
    } else if (body[i] == '&') {
      size_t semi = body.find(';', i);
      std::string_view entity = body.substr(i, semi == std::string_view::npos ? 1 : semi - i + 1);
      if (entity == "&lt;") text += '<';
      else if (entity == "&gt;") text += '>';
      else if (entity == "&amp;") text += '&';
      else Broken("entity in a row");
      i = semi;
    } else if (body[i] == '>') {
      Broken("bare > in a row");
    } else {
      text += body[i];
    }
  }
  if (text != plain) Broken("the page's text is not the plain preview");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ShownBulletin b{"FUZZ.ANS", RenderBulletin(bytes)};
  CheckModel(b.screen);
  CheckPieces(bytes, b.screen);
  std::string plain = PreviewRows(b.screen, false);
  CheckText(plain, false);
  CheckText(PreviewRows(b.screen, true), true);
  CheckPage(HtmlPage({b}), plain);
  WrapWarnings(b);
  LeftOutNote(b);
  return 0;
}
