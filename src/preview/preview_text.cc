// Rows of the caller's screen as UTF-8 text, plain or with SGR colours.
#include "preview/preview_text.h"

#include <cstdio>

#include "shell/cp437.h"
#include "shell/run_error.h"

namespace {

std::string Sgr(const CallerCell& c) {
  int fg = (c.fg < 8 ? 30 : 90) + kAnsiOrder[c.fg & 7];
  int bg = 40 + kAnsiOrder[c.bg & 7];
  char buf[24];
  std::snprintf(buf, sizeof buf, "\x1b[0;%s%d;%dm", c.blink ? "5;" : "", fg, bg);
  return buf;
}

}  // namespace

std::string PreviewRows(const CallerScreen& screen, bool colour) {
  std::string out;
  size_t count = ShownRowCount(screen);
  for (size_t r = 0; r < count; ++r) {
    const CallerRow& row = screen.rows[r];
    int extent = RowExtent(row);
    for (int x = 0; x < extent; ++x) {
      const CallerCell& cell = row[static_cast<size_t>(x)];
      if (colour && (x == 0 || !SameLook(cell, row[static_cast<size_t>(x - 1)]))) out += Sgr(cell);
      out += Cp437Glyph(cell.ch);
    }
    if (colour && extent > 0) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

std::string PreviewHeading(std::string_view name, bool first) {
  std::string out = first ? "== " : "\n== ";
  for (char c : name) out += Cp437Glyph(static_cast<uint8_t>(c));
  return out + "\n";
}

std::string WrapWarnings(const ShownBulletin& bulletin) {
  std::string out;
  for (const WrappedRow& w : bulletin.screen.wrapped) {
    char buf[80];
    std::snprintf(buf, sizeof buf, ": row %ld is %ld columns wide and wraps\n", w.row, w.width);
    out += "rororido: " + EscapeForLog(bulletin.name) + buf;
  }
  return out;
}
