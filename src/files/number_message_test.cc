// A number read that meets no number says so with the lines as they stand:
// the line the read began on and, when it went on past line ends, the line
// of the token, counted as the readers count them (a CR ends a line).
#include <gtest/gtest.h>

#include "files/files.h"
#include "testing/host_fault.h"
#include "testing/support.h"

namespace {

// The detail of the number read after `skipped` whole-line reads.
Ending ReadNumberAfter(const std::string& text, int skipped) {
  WriteFileBytes("N.TXT", text);
  TextFile f;
  f.Assign("N.TXT");
  return RunCommand([&] {
    f.OpenRead();
    for (int i = 0; i < skipped; ++i) f.ReadWholeLine();
    f.ReadNumber();
  });
}

TEST(NumberMessageTest, ShowsTheLinesAsTheyStand) {
  const std::string x300(300, 'x'), x255(255, 'x'), y300(300, 'y');
  const std::string digits40(40, '7');
  struct Case {
    const char* what;
    std::string text;
    int skipped;
    std::string reason;  // after "PATH "
  };
  for (const Case& c : std::initializer_list<Case>{
           {"the token alone", "6x\r\n", 0, "line 1: \"6x\" is not a number"},
           {"after other lines", "a\r\nb\r\n6x\r\nY\r\n", 2, "line 3: \"6x\" is not a number"},
           {"with blanks and more", " 6x  y\r\n", 0, "line 1 \" 6x  y\": \"6x\" is not a number"},
           {"an empty line passed", "\r\nY\r\n", 0,
            "line 1 \"\" holds no number, so it was read from line 2: \"Y\" is not a number"},
           {"blank lines passed", " \t\r\n\r\n  No way\r\n", 0,
            "line 1 \" \t\" holds no number, so it was read from line 3 \"  No way\": \"No\" is "
            "not a number"},
           {"the LF after a CR ends the line; a lone one is data", "\r\n\nY\r\n", 0,
            "line 1 \"\" holds no number, so it was read from line 2 \"\nY\": \"Y\" is not a "
            "number"},
           {"CR CR", "\r\rY", 0,
            "line 1 \"\" holds no number, so it was read from line 3: \"Y\" is not a number"},
           {"1A ends the line", "6x y\x1A" "more\r\n", 0,
            "line 1 \"6x y\": \"6x\" is not a number"},
           {"no line end at the end", "\r\n\r\n$G", 0,
            "line 1 \"\" holds no number, so it was read from line 3: \"$G\" is not a number"},
           {"a long token, cut as a line is", x300 + "\r\n", 0,
            "line 1: \"" + x255 + "\"... is not a number"},
           {"a long line, cut as a line is", "6x " + y300 + "\r\n", 0,
            "line 1 \"6x " + y300.substr(0, 252) + "\"...: \"6x\" is not a number"},
           {"every digit of a token beyond the 32 looked at", digits40 + "\r\n", 0,
            "line 1: \"" + digits40 + "\" is not a number"},
           {"a long line before counts once", x300 + "\r\n6x\r\n", 1,
            "line 2: \"6x\" is not a number"},
       }) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Ending e = ReadNumberAfter(c.text, c.skipped);
    EXPECT_EQ(e.kind, Ending::kRunError);
    EXPECT_EQ(e.code, 106);
    EXPECT_EQ(e.detail, dir / "N.TXT " + c.reason);
  }
}

// The rest of the token's line is read for the message only: a read that
// fails there cuts the line short and leaves the failure a bad number.
TEST(NumberMessageTest, AFailingReadForTheRestOfTheLineOnlyCutsItShort) {
  // The first buffer ends inside the token's line, after the token.
  std::string lines;
  for (int i = 0; i < 32766; ++i) lines += "\r\n";
  const std::string text = lines + "6x y" + "rest\r\n";
  ASSERT_EQ(text.size(), 64u * 1024 + 6);
  const std::string head = " line 1 \"\" holds no number, so it was read from line 32767 ";
  {
    ScratchDir dir;
    Ending e = ReadNumberAfter(text, 0);
    EXPECT_EQ(e.code, 106);
    EXPECT_EQ(e.detail, dir / "N.TXT" + head + "\"6x yrest\": \"6x\" is not a number");
  }
  ScratchDir dir;
  HostFault fault;
  fault.FailNth(HostCall::kRead, 2, EIO);
  Ending e = ReadNumberAfter(text, 0);
  EXPECT_TRUE(fault.Fired());
  EXPECT_EQ(e.code, 106);
  EXPECT_EQ(e.detail, dir / "N.TXT" + head + "\"6x y\": \"6x\" is not a number");
}

}  // namespace
