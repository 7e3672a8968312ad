// The preview as a web page: one self-contained HTML5 file with each
// bulletin as an 80-column grid, that the BBS's web site may publish.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "preview/preview_text.h"

// The 16 PC colours as the VGA shows them, "#rrggbb".
extern const char* const kVgaPalette[16];

// The page: no script, no external asset. Each bulletin is a <section>
// with an <h2> of its name and a <pre> whose text is exactly its plain
// preview (PreviewRows without colour), in a box of its own that scrolls
// sideways where the page is narrower than 80 columns; runs of cells that
// are not grey on black are <span>s with classes fN (colour), bN
// (background) and k (blink, steady in print and where reduced motion is
// asked for). The page's title and its one <h1> are `heading`. Every byte
// of a bulletin or a name is text, escaped, never markup.
std::string HtmlPage(const std::vector<ShownBulletin>& bulletins, std::string_view heading = "Last callers");
