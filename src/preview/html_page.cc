// The web page of the preview: a fixed style sheet, then each bulletin's
// rows as escaped text in coloured runs.
#include "preview/html_page.h"

#include <string_view>

#include "console/cp437.h"

const char* const kVgaPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

namespace {

constexpr std::string_view kHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

constexpr std::string_view kStyle =
    "<style>\n"
    "body { margin: 16px; background: #202020; color: #aaaaaa;\n"
    "  font: 16px/18px \"DejaVu Sans Mono\", \"Liberation Mono\", Menlo, Consolas, \"Courier New\", "
    "monospace; }\n"
    "h1 { font: inherit; font-weight: bold; margin: 0 0 8px; overflow-wrap: anywhere; }\n"
    "h2 { font: inherit; margin: 16px 0 4px; overflow-wrap: anywhere; }\n"
    // On a narrow screen the 80 columns scroll inside their own box, and
    // the rest of the page keeps to the screen's width.
    "div.box { max-width: 100%; overflow-x: auto; }\n"
    "pre.screen { margin: 0; width: 80ch; background: #000000; color: #aaaaaa; font: inherit;\n"
    "  font-variant-ligatures: none; print-color-adjust: exact; -webkit-print-color-adjust: exact; }\n"
    // A run's background fills the whole row height, as a cell's does.
    "pre.screen span { display: inline-block; vertical-align: top; }\n";

// Blinking text starts in its hidden half, so that a page that blinks where
// it should not shows it at once.
constexpr std::string_view kBlinkStyle =
    ".k { animation: blink 1s step-end -0.5s infinite; }\n"
    "@keyframes blink { 50% { color: transparent; } }\n"
    "@media print, (prefers-reduced-motion: reduce) { .k { animation: none; } }\n"
    "@media print { div.box { overflow: visible; } }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n";

constexpr std::string_view kEnd = "</body>\n</html>\n";

void AppendEscaped(std::string& out, uint8_t ch) {
  if (ch == '&') out += "&amp;";
  else if (ch == '<') out += "&lt;";
  else if (ch == '>') out += "&gt;";
  else out += Cp437Glyph(ch);
}

// UTF-8 text as it is, but for the three bytes that would be markup.
void AppendEscapedText(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '&' || c == '<' || c == '>') AppendEscaped(out, static_cast<uint8_t>(c));
    else out += c;
  }
}

bool Plain(const CallerCell& c) { return c.fg == 7 && c.bg == 0 && !c.blink; }

std::string SpanStart(const CallerCell& c) {
  std::string classes;
  if (c.fg != 7) classes += " f" + std::to_string(c.fg);
  if (c.bg != 0) classes += " b" + std::to_string(c.bg);
  if (c.blink) classes += " k";
  return "<span class=\"" + classes.substr(1) + "\">";
}

void AppendRow(std::string& out, const CallerRow& row) {
  int extent = RowExtent(row);
  for (int x = 0; x < extent;) {
    const CallerCell& first = row[static_cast<size_t>(x)];
    bool span = !Plain(first);
    if (span) out += SpanStart(first);
    for (; x < extent && SameLook(row[static_cast<size_t>(x)], first); ++x)
      AppendEscaped(out, row[static_cast<size_t>(x)].ch);
    if (span) out += "</span>";
  }
  out += '\n';
}

}  // namespace

std::string HtmlPage(const std::vector<ShownBulletin>& bulletins, std::string_view heading) {
  std::string out(kHead);
  out += "<title>";
  AppendEscapedText(out, heading);
  out += "</title>\n";
  out += kStyle;
  for (int c = 0; c < 16; ++c) {
    std::string n = std::to_string(c);
    out += ".f" + n + " { color: " + kVgaPalette[c] + "; }\n";
    if (c < 8) out += ".b" + n + " { background-color: " + kVgaPalette[c] + "; }\n";
  }
  out += kBlinkStyle;
  out += "<h1>";
  AppendEscapedText(out, heading);
  out += "</h1>\n";
  for (const ShownBulletin& b : bulletins) {
    out += "<section>\n<h2>";
    AppendEscapedText(out, ShownName(b));
    out += "</h2>\n";
    // The parser drops one line end right after <pre>: this one, so that
    // an empty first row stays.
    out += "<div class=\"box\"><pre class=\"screen\">\n";
    size_t count = ShownRowCount(b.screen);
    for (size_t r = 0; r < count; ++r) AppendRow(out, b.screen.rows[r]);
    out += "</pre></div>\n</section>\n";
  }
  out += kEnd;
  return out;
}
