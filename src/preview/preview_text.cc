// Rows of the caller's screen as UTF-8 text, plain or with SGR colours,
// and what the preview says about them.
#include "preview/preview_text.h"


#include "base/run_error.h"
#include "base/utf8.h"
#include "console/cp437.h"

namespace {

std::string Sgr(const CallerCell& c) {
  int fg = (c.fg < 8 ? 30 : 90) + kAnsiOrder[c.fg & 7];
  int bg = 40 + kAnsiOrder[c.bg & 7];
  return std::string("\x1b[0;") + (c.blink ? "5;" : "") + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

std::string Named(const ShownBulletin& b, const std::string& text) {
  return "rororido: " + EscapeForLog(b.name) + ": " + text + "\n";
}

}  // namespace

std::string PreviewRows(const CallerScreen& screen, bool colour) {
  std::string out;
  size_t count = ShownRowCount(screen);
  for (size_t r = 0; r < count; ++r) {
    const CallerRow& row = screen.rows[r];
    int extent = RowExtent(row);
    int end = colour ? kCallerColumns : extent;
    CallerCell before;
    for (int x = 0; x < end; ++x) {
      // Past the last cell that shows, blanks on black.
      CallerCell cell = x < extent ? row[static_cast<size_t>(x)] : CallerCell{};
      if (colour && (x == 0 || !SameLook(cell, before))) out += Sgr(cell);
      out += Cp437Glyph(cell.ch);
      before = cell;
    }
    if (colour) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

std::string ShownName(const ShownBulletin& b) {
  std::string_view name = b.name;
  std::string out;
  bool utf8 = b.typed_name;
  for (size_t i = 0; utf8 && i < name.size();) {
    size_t length = static_cast<size_t>(Utf8Length(static_cast<uint8_t>(name[i])));
    utf8 = length > 0 && DecodeUtf8(name.substr(i, length)) != kNotUtf8;
    i += length;
  }
  for (size_t i = 0; i < name.size();) {
    uint8_t lead = static_cast<uint8_t>(name[i]);
    size_t length = utf8 ? static_cast<size_t>(Utf8Length(lead)) : 1;
    char32_t cp = utf8 ? DecodeUtf8(name.substr(i, length)) : lead;
    if (!utf8 || cp < 0x20 || cp == 0x7F) out += Cp437Glyph(lead);
    else if (cp >= 0x80 && cp < 0xA0) out += "\uFFFD";  // a C1 control
    else out += name.substr(i, length);
    i += length;
  }
  return out;
}

std::string PreviewHeading(std::string_view name, bool first) {
  std::string out = first ? "== " : "\n== ";
  for (char c : name) out += Cp437Glyph(static_cast<uint8_t>(c));
  return out + "\n";
}

std::vector<std::string> RowWarnings(const ShownBulletin& bulletin) {
  const CallerScreen& s = bulletin.screen;
  std::vector<std::string> out;
  auto w = s.wrapped.begin();
  auto d = s.doubled.begin();
  while (w != s.wrapped.end() || d != s.doubled.end()) {
    if (d == s.doubled.end() || (w != s.wrapped.end() && w->row <= *d)) {
      out.push_back(bulletin.name + ": row " + std::to_string(w->row) + " is " + std::to_string(w->width) +
                    " columns wide and wraps");
      ++w;
    } else {
      out.push_back(bulletin.name + ": row " + std::to_string(*d) + " is " + std::to_string(kCallerColumns) +
                    " columns wide and its line end adds an empty row");
      ++d;
    }
  }
  return out;
}

std::string WrapWarnings(const ShownBulletin& bulletin) {
  std::string out;
  for (const std::string& warning : RowWarnings(bulletin)) out += "rororido: " + EscapeForLog(warning) + "\n";
  return out;
}

std::string LeftOutNote(const ShownBulletin& bulletin) {
  if (bulletin.screen.dropped == 0) return "";
  return Named(bulletin, "the first " + std::to_string(bulletin.screen.dropped) +
                            " rows are left out (the preview keeps the last " + std::to_string(kCallerRowsKept) +
                            ")");
}
