// The preview's web page in a real browser (headless Chromium): the
// colours on screen at chosen cells, the page's text, and callers' names
// that stay text.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "testing/preview_fixture.h"

namespace {

std::string ProbeScript() {
#ifdef PAGE_PROBE
  return PAGE_PROBE;
#else
  return "page_probe.py";
#endif
}

std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t colon = dirs.find(':', at);
    if (colon == std::string::npos) colon = dirs.size();
    std::string candidate = dirs.substr(at, colon - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = colon + 1;
  }
  return "";
}

std::string ScratchPath(const std::string& name) {
  char cwd[4096];
  return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + name;
}

#define REQUIRE_CHROMIUM() \
  if (OnPath("chromium").empty()) GTEST_SKIP() << "chromium is not installed"

// Headless Chromium on a page in the scratch folder, with a profile of its
// own; its standard error is dropped.
void Chromium(std::vector<std::string> args, const std::string& page, const std::string& out) {
  static int profiles = 0;
  std::string profile = "profile-" + std::to_string(++profiles);
  std::vector<std::string> argv = {"sh", "-c", "out=$1; shift; exec \"$@\" >\"$out\" 2>/dev/null", "sh", out,
                                   OnPath("chromium"), "--headless", "--disable-gpu", "--disable-quic",
                                   "--no-first-run", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + ScratchPath(profile), "--hide-scrollbars",
                                   "--force-device-scale-factor=1"};
  if (RunningAsRoot()) argv.push_back("--no-sandbox");
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("file://" + ScratchPath(page));
  ToolRun run = RunTool(argv, 120000);
  EXPECT_EQ(run.status, 0) << run.out;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
  bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return os << buf;
}
// A glyph's most covered pixel may be blended a little with its
// background; any two colours of the palette differ by 85 or more.
constexpr int kTolerance = 40;

int Distance(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

const Rgb kVga[16] = {{0, 0, 0},       {0, 0, 170},     {0, 170, 0},    {0, 170, 170},
                      {170, 0, 0},     {170, 0, 170},   {170, 85, 0},   {170, 170, 170},
                      {85, 85, 85},    {85, 85, 255},   {85, 255, 85},  {85, 255, 255},
                      {255, 85, 85},   {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};

struct Shot {
  int width = 0, height = 0;
  std::string rgb;
  Rgb At(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
  }
};

Shot Screenshot(const std::string& page, int width, int height, std::vector<std::string> extra = {}) {
  extra.push_back("--window-size=" + std::to_string(width) + "," + std::to_string(height));
  extra.push_back("--screenshot=" + ScratchPath("shot.png"));
  Chromium(extra, page, "/dev/null");
  Shot shot;
  ToolRun decode = RunTool({"python3", ProbeScript(), "pixels", "shot.png", "shot.ppm"});
  EXPECT_EQ(decode.status, 0) << decode.out;
  if (decode.status != 0) return shot;
  std::string ppm = ReadFileBytes("shot.ppm");
  // "P6\nW H\n255\n", then the pixels.
  size_t size_line = ppm.find('\n') + 1, pixels = ppm.find('\n', ppm.find('\n', size_line) + 1) + 1;
  std::sscanf(ppm.c_str() + size_line, "%d %d", &shot.width, &shot.height);
  shot.rgb = ppm.substr(pixels);
  EXPECT_EQ(shot.rgb.size(), static_cast<size_t>(shot.width) * shot.height * 3);
  return shot;
}

// The grid, found by its first row with a light grey background right
// across: `grey_rows` rows of light grey at its left edge give the height.
struct Grid {
  bool found = false;
  int x0 = 0, y0 = 0;
  double cell_width = 0, row_height = 0;
};
Grid FindGrid(const Shot& shot, int grey_rows) {
  Grid g;
  const Rgb grey = kVga[7];
  for (int y = 0; y < shot.height && !g.found; ++y) {
    int run = 0;
    for (int x = 0; x < shot.width; ++x) {
      run = shot.At(x, y) == grey ? run + 1 : 0;
      if (run >= 600 && (x + 1 == shot.width || !(shot.At(x + 1, y) == grey))) {
        g = {true, x - run + 1, y, (run) / 80.0, 0};
        break;
      }
    }
  }
  if (!g.found) return g;
  int y = g.y0;
  while (y < shot.height && shot.At(g.x0 + 1, y) == grey) ++y;
  g.row_height = static_cast<double>(y - g.y0) / grey_rows;
  return g;
}

// A cell's background (its commonest colour) and foreground (its colour
// farthest from the background: the glyph's most covered pixel).
struct CellLook {
  Rgb fg, bg;
};
CellLook LookOf(const Shot& shot, const Grid& g, int column, int row) {
  std::map<Rgb, int> counts;
  // A pixel in from each edge: cells start at fractions of a pixel.
  int left = static_cast<int>(g.x0 + (column - 1) * g.cell_width) + 1;
  int right = static_cast<int>(g.x0 + column * g.cell_width) - 1;
  int top = static_cast<int>(g.y0 + (row - 1) * g.row_height) + 1;
  int bottom = static_cast<int>(g.y0 + row * g.row_height) - 1;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) ++counts[shot.At(x, y)];
  CellLook look;
  int most = 0;
  for (auto& [c, n] : counts)
    if (n > most) most = n, look.bg = c;
  look.fg = look.bg;
  for (auto& [c, n] : counts)
    if (Distance(c, look.bg) > Distance(look.fg, look.bg)) look.fg = c;
  return look;
}

void ExpectSampleColours(const Shot& shot);

// On a narrow window and on a wide one: the grid at its own size, its
// cells in the caller's colours.
TEST(PreviewPageTest, ScreenshotShowsTheSampleInTheCallersColours) {
  REQUIRE_CHROMIUM();
  ScratchDir dir;
  ASSERT_TRUE(MakeSampleBbs());
  ASSERT_EQ(Preview({"--html", "page.html", "ANS"}).exit_code, 0);
  for (int width : {840, 1280}) {
    SCOPED_TRACE(std::to_string(width) + " pixels wide");
    ExpectSampleColours(Screenshot("page.html", width, 600));
  }
}

void ExpectSampleColours(const Shot& shot) {
  ASSERT_GT(shot.width, 0);
  Grid g = FindGrid(shot, 6);  // the frame
  ASSERT_TRUE(g.found);
  EXPECT_NEAR(g.row_height, 18.0, 0.01) << "the rows of the frame meet";
  struct {
    int column, row, fg, bg;
    const char* what;
  } cells[] = {
      {1, 1, 15, 7, "frame: white upper-left corner"},
      {80, 1, 0, 7, "frame: black upper-right corner"},
      {1, 2, 15, 7, "frame: white left edge"},
      {80, 2, 0, 7, "frame: black right edge"},
      {33, 2, 4, 7, "title: red on light grey"},
      {49, 2, 4, 7, "title's last character"},
      {40, 3, 0, 7, "frame: black lower edge"},
      {3, 5, 14, 7, "head: New"},
      {58, 5, 14, 7, "head: Call From"},
      {12, 8, 14, 0, "caller number: NumberColor 14"},
      {19, 8, 10, 0, "logon time: TimeColor 10"},
      {27, 8, 11, 0, "name: NameColor 11"},
      {51, 8, 9, 0, "place: CityColor 09"},
      {74, 8, 13, 0, "speed: BaudColor 13"},
      {4, 11, 12, 0, "new mark"},
      {5, 19, 12, 0, "statistics label"},
      {13, 19, 15, 0, "statistics count"},
      {1, 21, 13, 0, "Echo Mail Transfers"},
      {3, 23, 10, 0, "To:"},
      {7, 23, 11, 0, "outbound mail: EchoToColor 11"},
      {7, 24, 9, 0, "inbound mail: EchoFromColor 09"},
      {1, 25, 8, 0, "pause marker"},
      {2, 25, 15, 0, "pause marker's word"},
      {1, 7, 0, 0, "empty row"},
  };
  for (const auto& c : cells) {
    CellLook look = LookOf(shot, g, c.column, c.row);
    EXPECT_EQ(look.bg, kVga[c.bg]) << c.what;
    EXPECT_LE(Distance(look.fg, kVga[c.fg]), kTolerance) << c.what << ": " << look.fg << " for " << kVga[c.fg];
  }
  EXPECT_EQ(shot.At(g.x0 + static_cast<int>(80 * g.cell_width) + 4, g.y0), (Rgb{0x20, 0x20, 0x20}))
      << "the grid is 80 columns wide";
  EXPECT_EQ(shot.At(g.x0 + static_cast<int>(80 * g.cell_width) - 2, g.y0), kVga[7]);
}

// Blinking text stands still where reduced motion is asked for.
TEST(PreviewPageTest, BlinkIsSteadyWithReducedMotion) {
  REQUIRE_CHROMIUM();
  ScratchDir dir;
  // A grey row to find the grid by, then the blinking cells from column 2.
  WriteFileBytes("blink.ans", "\x1b[47m" + std::string(80, ' ') + "\x1b[0m \x1b[5;1;31;47mBLINK\x16\x01\x9EK");
  ASSERT_EQ(Preview({"--html", "page.html", "blink.ans"}).exit_code, 0);
  EXPECT_NE(ReadFileBytes("page.html").find(" <span class=\"f12 b7 k\">BLINK</span><span class=\"f14 b1 k\">K</span>"),
            std::string::npos);
  Shot shot = Screenshot("page.html", 840, 200, {"--force-prefers-reduced-motion"});
  Grid g = FindGrid(shot, 1);
  ASSERT_TRUE(g.found);
  for (int column = 2; column <= 6; ++column) {
    CellLook look = LookOf(shot, g, column, 2);
    EXPECT_EQ(look.bg, kVga[7]) << column;
    EXPECT_LE(Distance(look.fg, kVga[12]), kTolerance) << column << ": " << look.fg;
  }
  CellLook k = LookOf(shot, g, 7, 2);
  EXPECT_EQ(k.bg, kVga[1]);
  EXPECT_LE(Distance(k.fg, kVga[14]), kTolerance) << k.fg;
}

// What the browser parsed: the element names, and the text of each <h2>
// and <pre>.
struct PageText {
  std::vector<std::string> tags, headings, screens;
};
PageText ParsedText(const std::string& page) {
  Chromium({"--dump-dom"}, page, ScratchPath("dom.html"));
  PageText text;
  std::string out = "text-of-" + page;
  ToolRun probe = RunTool({"python3", ProbeScript(), "text", "dom.html", out});
  EXPECT_EQ(probe.status, 0) << probe.out;
  std::string tags = ReadFileBytes(out + "/tags");
  for (size_t at = 0, nl; (nl = tags.find('\n', at)) != std::string::npos; at = nl + 1)
    text.tags.push_back(tags.substr(at, nl - at));
  for (int n = 1; PathExists(out + "/h2-" + std::to_string(n)); ++n)
    text.headings.push_back(ReadFileBytes(out + "/h2-" + std::to_string(n)));
  for (int n = 1; PathExists(out + "/pre-" + std::to_string(n)); ++n)
    text.screens.push_back(ReadFileBytes(out + "/pre-" + std::to_string(n)));
  return text;
}

TEST(PreviewPageTest, ThePageTextIsThePlainPreview) {
  REQUIRE_CHROMIUM();
  ScratchDir dir;
  ASSERT_TRUE(MakeSampleBbs());
  ASSERT_EQ(Preview({"--html", "all.html"}).exit_code, 0);
  PageText all = ParsedText("all.html");
  EXPECT_EQ(all.headings, (std::vector<std::string>{"MISC\\LOGON1.ASC", "MISC\\LOGON1.ANS", "MISC\\LOGON1.AVT"}));
  EXPECT_EQ(all.screens, (std::vector<std::string>{Preview({"ASC"}).out, Preview({"ANS"}).out, Preview({"AVT"}).out}));
  std::string joined;
  for (size_t i = 0; i < all.screens.size(); ++i)
    joined += (i ? "\n== " : "== ") + all.headings[i] + "\n" + all.screens[i];
  EXPECT_EQ(joined, Preview({}).out) << "the page holds what the terminal shows";
  std::set<std::string> tags(all.tags.begin(), all.tags.end());
  EXPECT_EQ(tags, (std::set<std::string>{"html", "head", "meta", "title", "style", "body", "h1", "section", "h2",
                                         "div", "pre", "span"}));
  EXPECT_EQ(std::count(all.tags.begin(), all.tags.end(), "h1"), 1);

  ASSERT_EQ(Preview({"--html", "one.html", "avt"}).exit_code, 0);
  PageText one = ParsedText("one.html");
  EXPECT_EQ(one.headings, std::vector<std::string>{"MISC\\LOGON1.AVT"});
  EXPECT_EQ(one.screens, std::vector<std::string>{Preview({"AVT"}).out});
}

TEST(PreviewPageTest, ACallersScriptIsText) {
  REQUIRE_CHROMIUM();
  ScratchDir dir;
  ASSERT_TRUE(MakeBbsOf({{7, "<script>x()</script>", "</pre><h1>&amp;", "2400", "21:12", 1}}));
  ASSERT_EQ(Preview({"--html", "page.html", "ANS"}).exit_code, 0);
  PageText text = ParsedText("page.html");
  ASSERT_EQ(text.screens.size(), 1u);
  EXPECT_EQ(text.screens[0], Preview({"ANS"}).out);
  EXPECT_NE(text.screens[0].find("<script>x()</script>    </pre><h1>&amp;"), std::string::npos) << text.screens[0];
  for (const std::string& tag : text.tags) EXPECT_NE(tag, "script");
  EXPECT_EQ(std::count(text.tags.begin(), text.tags.end(), "h1"), 1) << "the page's own alone";
}

// The widths the browser laid the page out at, by name (page_probe.py).
std::map<std::string, int> Measures(const std::string& page, int width) {
  std::string copy = "measuring-" + page;
  ToolRun make = RunTool({"python3", ProbeScript(), "measuring", page, std::to_string(width), copy});
  EXPECT_EQ(make.status, 0) << make.out;
  Chromium({"--dump-dom", "--virtual-time-budget=10000", "--window-size=" + std::to_string(width + 100) + ",900"},
           copy, ScratchPath("measured.html"));
  ToolRun probe = RunTool({"python3", ProbeScript(), "measures", "measured.html", "measures.txt"});
  EXPECT_EQ(probe.status, 0) << probe.out;
  std::map<std::string, int> widths;
  std::istringstream lines(ReadFileBytes("measures.txt"));
  std::string name;
  int value = 0;
  while (lines >> name >> value) widths[name] = value;
  return widths;
}

// On a phone the page itself never scrolls sideways: the headings keep to
// its width, and each 80-column screen scrolls in its own box; on a wide
// window nothing scrolls.
TEST(PreviewPageTest, OnAPhoneOnlyTheScreensScrollSideways) {
  REQUIRE_CHROMIUM();
  ScratchDir dir;
  ASSERT_TRUE(MakeSampleBbs());
  ASSERT_EQ(Preview({"--html", "all.html"}).exit_code, 0);
  for (int width : {390, 1280}) {
    SCOPED_TRACE(std::to_string(width) + " pixels wide");
    std::map<std::string, int> m = Measures("all.html", width);
    ASSERT_EQ(m["viewport"], width);
    EXPECT_LE(m["page"], width) << "the page scrolls sideways";
    for (int n = 1; n <= 3; ++n) {
      std::string h2 = "h2-" + std::to_string(n), box = "box-" + std::to_string(n);
      ASSERT_TRUE(m.count(h2 + "-right") && m.count(box + "-right")) << n;
      EXPECT_LE(m[h2 + "-right"], width) << h2;
      EXPECT_LE(m[box + "-right"], width) << box;
      if (width == 390) {
        EXPECT_GT(m[box + "-scrolled"], m[box + "-visible"]) << box << ": the screen scrolls in its box";
      } else {
        EXPECT_EQ(m[box + "-scrolled"], m[box + "-visible"]) << box;
      }
    }
  }
}

// A bulletin of two pages, both on the page, the separator between them.
TEST(PreviewPageTest, EveryPageOnThePage) {
  REQUIRE_CHROMIUM();
  ScratchDir dir;
  WriteFileBytes("two.ans", "\x1b[2J\x1b[1;31mone\r\n\x1b[0m@9\x1b[2Jtwo\r\n");
  WriteFileBytes("two.avt", "\x0C\x16\x01\x0Cone\r\n@9\x0Ctwo\r\n");
  for (const char* name : {"two.ans", "two.avt"}) {
    ASSERT_EQ(Preview({"--html", "two.html", name}).exit_code, 0);
    PageText text = ParsedText("two.html");
    std::string sep;
    for (int i = 0; i < 80; ++i) sep += "─";
    EXPECT_EQ(text.screens, std::vector<std::string>{"one\n[Pause] Press any key to continue...\n" + sep + "\ntwo\n"}) << name;
    EXPECT_EQ(text.headings, std::vector<std::string>{name});
  }
}

}  // namespace
