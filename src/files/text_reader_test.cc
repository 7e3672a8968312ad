// The reading rules of DOS text files through TextFile: the number read,
// whole-line reads, long lines.
#include "files/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "files/files.h"
#include "testing/file_tests.h"
#include "testing/host_fault.h"
#include "testing/support.h"

namespace {

TEST(TextReaderTest, NumberReadForms) {
  struct Case {
    std::string text;
    int32_t value;
    int code;  // 0 when the read succeeds
  };
  std::string zeros32(32, '0');
  for (const Case& c : std::initializer_list<Case>{
           {"6", 6, 0},
           {" 6 ", 6, 0},
           {"\t6\r\n", 6, 0},
           {"+6", 6, 0},
           {"06", 6, 0},
           {"-6", -6, 0},
           {"$0A", 10, 0},
           {"$0a", 10, 0},
           {"-$1", -1, 0},
           {"+$ff", 255, 0},
           {"65535", 65535, 0},
           {"2147483647", 2147483647, 0},
           {"2147483648", 0, 106},
           {"-2147483648", 0, 106},
           {"$FFFFFFFF", -1, 0},
           {"$000000001", 1, 0},
           {"$100000000", 0, 106},
           {"6a", 0, 106},
           {"abc", 0, 106},
           {"Y", 0, 106},
           {"-", 0, 106},
           {"+", 0, 106},
           {"$", 0, 106},
           {"-$", 0, 106},
           {"$-1", 0, 106},
           {"+-6", 0, 106},
           {"6.0", 0, 106},
           {"", 0, 0},
           {"\r\n\r\n \t\r\n", 0, 0},
           {"\x1A" "6", 0, 0},
           {"  \x1A" "6", 0, 0},
           {"6\x1A" "7", 6, 0},
           {"6\r\n7", 6, 0},
           {zeros32 + "abc", 0, 0},                // only 32 bytes looked at
           {std::string(31, '0') + "7xyz", 7, 0},
           {"1" + zeros32, 0, 106},                 // its first 32 bytes overflow
           {"\r\n7\r\n", 7, 0},                     // an empty line is passed over
           {"\r\nY\r\n", 0, 106},
       }) {
    ScratchDir dir;
    WriteFileBytes("N.TXT", c.text);
    TextFile f;
    f.Assign("N.TXT");
    int32_t value = -999;
    Ending e = RunCommand([&] {
      f.OpenRead();
      value = f.ReadNumber();
    });
    if (c.code == 0) {
      EXPECT_EQ(e.kind, Ending::kReturned) << EscapeForLog(c.text) << " " << e.detail;
      EXPECT_EQ(value, c.value) << EscapeForLog(c.text);
    } else {
      EXPECT_EQ(e.kind, Ending::kRunError) << EscapeForLog(c.text);
      EXPECT_EQ(e.code, c.code) << EscapeForLog(c.text);
    }
  }
}

TEST(TextReaderTest, NumberReadLeavesTheRestOfTheLineAndCallerKeepsLow16Bits) {
  ScratchDir dir;
  WriteFileBytes("N.TXT", "  65535 rest\r\nY\r\n");
  TextFile f;
  f.Assign("N.TXT");
  f.OpenRead();
  EXPECT_EQ(static_cast<int16_t>(f.ReadNumber()), -1);
  EXPECT_EQ(f.ReadWholeLine(), " rest");
  EXPECT_EQ(f.ReadWholeLine(), "Y");
  EXPECT_EQ(f.ReadNumber(), 0);
  f.Close();
}

TEST(TextReaderTest, WholeLineReads) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  std::string lf_lines;
  for (int i = 0; i < 60; ++i) lf_lines += "line\n";
  std::string x300(300, 'x');
  for (const Case& c : std::initializer_list<Case>{
           {"CR LF", "ab\r\ncd\r\n", {"ab", "cd", "", ""}},
           {"CR only", "ab\rcd\r", {"ab", "cd", "", ""}},
           {"one LF after CR belongs to the end", "ab\r\n\ncd\r\n", {"ab", "\ncd", "", ""}},
           {"CR CR is an empty line", "ab\r\rcd", {"ab", "", "cd", ""}},
           {"LF only is one long line", lf_lines, {lf_lines.substr(0, 255), "", ""}},
           {"1A ends the file", "ab\x1A" "cd\r\nef\r\n", {"ab", "", ""}},
           {"1A at a line start", "ab\r\n\x1A" "cd\r\n", {"ab", "", ""}},
           {"300 bytes cut at 255", x300 + "\r\nnext\r\n", {std::string(255, 'x'), "next", ""}},
           {"exactly 255", std::string(255, 'y') + "\r\nz", {std::string(255, 'y'), "z", ""}},
           {"no final line end", "ab\r\nlast", {"ab", "last", ""}},
           {"empty file", "", {"", ""}},
           {"high and control bytes are data", "\x01\xB3\xFF\t\r\n", {"\x01\xB3\xFF\t", ""}},
       }) {
    ScratchDir dir;
    WriteFileBytes("L.TXT", c.text);
    EXPECT_EQ(ReadLines("L.TXT", static_cast<int>(c.lines.size())), c.lines) << c.what;
  }
}

TEST(TextReaderTest, LineReadWithoutSkipContinuesTheLongLine) {
  ScratchDir dir;
  WriteFileBytes("L.TXT", std::string(255, 'a') + std::string(45, 'b') + "\r\nc\x1A" "d");
  TextFile f;
  f.Assign("L.TXT");
  f.OpenRead();
  EXPECT_EQ(f.ReadLine(), std::string(255, 'a'));
  EXPECT_EQ(f.ReadLine(), std::string(45, 'b'));
  EXPECT_EQ(f.ReadLine(), "");  // stands at the CR
  f.SkipLine();
  EXPECT_EQ(f.ReadLine(), "c");
  f.SkipLine();
  EXPECT_EQ(f.ReadLine(), "");
  EXPECT_EQ(f.ReadNumber(), 0);
  f.Close();
}

TEST(TextReaderTest, TenMegabyteLineIsPassedOver) {
  ScratchDir dir;
  WriteFileBytes("L.TXT", std::string(10 << 20, 'x') + "\r\nafter\r\n");
  EXPECT_EQ(ReadLines("L.TXT", 3), (std::vector<std::string>{std::string(255, 'x'), "after", ""}));
}

}  // namespace
