// The web page: self-contained, the exact VGA colours, every byte of a
// bulletin as escaped text, and each <pre>'s text equal to the plain preview.
#include "preview/html_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/render.h"

namespace {

// Checks the page from the outside: a bulletin is rendered, passed through HtmlPage, and the
// resulting string is searched or taken apart. PreBodies cuts out what stands in each <pre>, and
// TextOf turns such a body back into text, so that it can be compared with PreviewRows without
// colour. The tests rely on the exact markup that HtmlPage writes, so a change to a tag, a class
// or a line end there needs a change here.
ShownBulletin Shown(const std::string& name, const std::string& bulletin) {
  return {name, RenderBulletin(bulletin)};
}

// The contents of each <pre>, as written.
std::vector<std::string> PreBodies(const std::string& page) {
  std::vector<std::string> bodies;
  const std::string open = "<pre class=\"screen\">\n", close = "</pre>";
  // Each search goes on from the last closing tag, so bodies come out in page order. The line end
  // after the opening tag is part of `open` and is left out of the body, as a browser leaves it
  // out.
  for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
    size_t end = page.find(close, at);
    bodies.push_back(page.substr(at + open.size(), end - at - open.size()));
    at = end;
  }
  return bodies;
}

// What a browser makes of a body: tags dropped, the three entities decoded.
std::string TextOf(const std::string& body) {
  std::string text;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '<') {
      // Moves to the end of the tag; the loop's own step then passes the ">".
      i = body.find('>', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (body[i] == '&') {
      size_t semi = body.find(';', i);
      if (semi == std::string::npos) break;
      std::string entity = body.substr(i, semi - i + 1);
      // An entity other than the three becomes "?", so that it does not pass for the character it
      // stands for.
      text += entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : entity == "&amp;" ? "&" : "?";
      i = semi;
      continue;
    }
    text += body[i];
  }
  return text;
}

TEST(HtmlPageTest, SelfContainedWithTheVgaColours) {
  std::string page = HtmlPage({Shown("X.ANS", "|12hi")});
  // rfind from position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u);
  // The two closing tags with their line ends are 7 + 1 + 7 + 1 = 16 characters.
  EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
  for (const char* outside : {"<script", "<link", "<img", "src=", "href=", "url(", "@import", "http"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  const char* const vga[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                               "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                               "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
  for (int c = 0; c < 16; ++c) {
    EXPECT_NE(page.find(".f" + std::to_string(c) + " { color: " + vga[c] + "; }"), std::string::npos) << c;
    // Cells have only eight background colours, so classes b8 to b15 are not expected.
    if (c < 8) {
      EXPECT_NE(page.find(".b" + std::to_string(c) + " { background-color: " + vga[c] + "; }"),
                std::string::npos)
          << c;
    }
  }
  EXPECT_NE(page.find(".k { animation: blink 1s step-end -0.5s infinite; }"), std::string::npos);
  EXPECT_NE(page.find("@media print, (prefers-reduced-motion: reduce) { .k { animation: none; } }"),
            std::string::npos);
  // A narrow page scrolls the screen in its box, not the page.
  EXPECT_NE(page.find("div.box { max-width: 100%; overflow-x: auto; }"), std::string::npos);
  EXPECT_NE(page.find("width: 80ch;"), std::string::npos);
  EXPECT_NE(page.find("monospace;"), std::string::npos);
}

TEST(HtmlPageTest, RunsOfCellsAreSpans) {
  // In the second case |07 returns to grey on black, so " x" stands outside a span, and |17
  // changes only the background. The escape sequence then adds blink and red, which is 1 in ANSI
  // order but PC colour 4, and keeps the background: "f4 b1 k".
  struct {
    const char* name;
    std::string bulletin;
    std::string body;
  } cases[] = {
      {"grey on black needs no span", "plain", "plain\n"},
      {"colour, background, blink", "|12Hi|07 x|17y\x1b[5;31mz",
       "<span class=\"f12\">Hi</span> x<span class=\"b1\">y</span><span class=\"f4 b1 k\">z</span>\n"},
      {"an empty first row stays", "\r\nx", "\nx\n"},
      {"blank rows at the end go", "x\r\n\r\n\r\n", "x\n"},
      {"nothing", "", ""},
  };
  // Comparing whole vectors also checks that there is exactly one <pre>, even for an empty
  // bulletin.
  for (const auto& c : cases) EXPECT_EQ(PreBodies(HtmlPage({Shown("A", c.bulletin)})), std::vector<std::string>{c.body}) << c.name;
}

// Callers choose their names and places, and the page may be published.
TEST(HtmlPageTest, EveryByteIsEscapedText) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string hostile = "<script>alert('&amp;')</script>\"<!--x--><![CDATA[y]]></pre></body>";
  // The hostile text comes once in plain grey and once after |14, so escaping is checked both
  // outside and inside a span.
  std::vector<ShownBulletin> bulletins = {Shown("<b>one</b>&.ANS", hostile + "\r\n|14" + hostile),
                                          Shown("two", all + "\r\n" + all)};
  std::string page = HtmlPage(bulletins);
  std::vector<std::string> bodies = PreBodies(page);
  ASSERT_EQ(bodies.size(), 2u);
  for (size_t i = 0; i < bodies.size(); ++i) {
    // Only our own span tags inside a <pre>.
    std::string rest = bodies[i];
    // Erasing only the "<" of our own tags is enough: the tag is no longer found, so the loop
    // ends, and a "<" that remains came from somewhere else.
    for (const char* tag : {"<span class=\"", "</span>"})
      for (size_t at; (at = rest.find(tag)) != std::string::npos;) rest.erase(at, 1);
    EXPECT_EQ(rest.find('<'), std::string::npos) << i;
    EXPECT_EQ(TextOf(bodies[i]), PreviewRows(bulletins[i].screen, false)) << i;
  }
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // The "&" of an entity in the input is escaped too: "&amp;" must come out as "&amp;amp;", or the
  // reader would see a bare "&".
  EXPECT_NE(page.find("&lt;script&gt;alert('&amp;amp;')&lt;/script&gt;\"&lt;!--x--&gt;"), std::string::npos);
  EXPECT_NE(page.find("<h2>&lt;b&gt;one&lt;/b&gt;&amp;.ANS</h2>\n<div class=\"box\"><pre"), std::string::npos);
  EXPECT_NE(page.find("<h2>two</h2>\n<div class=\"box\"><pre"), std::string::npos);
}

// Each bulletin is a section under a heading of its name, one alone too.
TEST(HtmlPageTest, EachBulletinUnderItsName) {
  // With "</body>" straight after the section, the match also shows that nothing follows a lone
  // bulletin.
  EXPECT_NE(HtmlPage({Shown("ONE.ANS", "x")}).find("<section>\n<h2>ONE.ANS</h2>\n<div class=\"box\"><pre class=\"screen\">\n"
                                                  "x\n</pre></div>\n</section>\n</body>"),
            std::string::npos);
  std::string page = HtmlPage({Shown("A.ASC", "a"), Shown("A.ANS", "b"), Shown("A.AVT", "c")});
  size_t asc = page.find("<h2>A.ASC</h2>"), ans = page.find("<h2>A.ANS</h2>"), avt = page.find("<h2>A.AVT</h2>");
  ASSERT_NE(asc, std::string::npos);
  // npos is the largest value, so a heading that is missing breaks the order or fails the last
  // test.
  EXPECT_TRUE(asc < ans && ans < avt && avt != std::string::npos);
  EXPECT_EQ(PreBodies(page), (std::vector<std::string>{"a\n", "b\n", "c\n"}));
}

// A cleared page stays above the next on the page too, under the
// separator row.
TEST(HtmlPageTest, EveryPageUnderItsSeparator) {
  std::string sep;
  for (int i = 0; i < 80; ++i) sep += "─";
  // The clear trims the first page to its one row, adds the separator in colour 8 and sends the
  // cursor home. The reset then makes "two" plain, hence no span.
  EXPECT_EQ(PreBodies(HtmlPage({Shown("P.ANS", "|12one\x1b[2J\x1b[0mtwo")})),
            std::vector<std::string>{"<span class=\"f12\">one</span>\n<span class=\"f8\">" + sep + "</span>\ntwo\n"});
}

}  // namespace
