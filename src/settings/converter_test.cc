// The settings converter: the warning and its answers, the twelve-line read,
// the directory prompt, and the fourteen-line file written in one
// replacement.
#include "settings/converter.h"

#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "base/maker.h"
#include "base/signals.h"
#include "console/console.h"
#include "files/files.h"
#include "testing/host_fault.h"
#include "testing/support.h"

namespace {

// Key bytes from a literal, embedded zeros (extended keys) included.
template <size_t N>
std::string Keys(const char (&bytes)[N]) {
  return std::string(bytes, N - 1);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::vector<std::string> Numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("L" + std::to_string(i));
  return lines;
}

uint8_t Attr(int x, int y) { return ConsoleScreen().cells[y - 1][x - 1].attr; }

Ending Update(const std::string& keys) {
  UseTestConsole(keys);
  return RunCommand([] { UpdateSettings(); });
}

std::string Cfg() { return ReadFileBytes("RORORIDO.CFG"); }

const std::string kBanner = std::string("\xB0\xB1\xB2\xB1\xB0 Dovizizidudi v1.3 ") +
                            std::string(kAuthorshipNotice) + "\n" +
                            "      Dovizizidudi Update Program v1.3 " +
                            std::string(kAuthorshipNotice) + "\n";

TEST(ConverterTest, WarningScreenAndPrompt) {
  ScratchDir dir;
  Ending end = Update("");  // Break at the prompt
  EXPECT_EQ(end.kind, Ending::kBreak);
  EXPECT_EQ(TrimmedRows(),
            "   This function will update your configuration file from 1.2, or anything\n"
            "   before that, to Dovizizidudi 1.3, this should only be preformed once!\n"
            "\n"
            "   If ran more than once, you'll recieve extreme runtime errors.\n"
            "\n\n"
            "   -  A Message From The Author\n"
            "\n\n\n"
            "Are You Sure? [No]: ^C\n");
  EXPECT_EQ(Attr(4, 1), 12);
  EXPECT_EQ(Attr(4, 7), 12);
  const uint8_t prompt[] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 15, 15, 8, 7, 7};
  for (int x = 1; x <= 20; ++x) EXPECT_EQ(Attr(x, 11), prompt[x - 1]) << x;
}

TEST(ConverterTest, NoLeavesTheFileAndAnEmptyScreen) {
  for (std::string keys : {std::string("\r"), std::string("n"), std::string("N"),
                           Keys("x\0\x31z\r")}) {
    ScratchDir dir;
    WriteFileBytes("RORORIDO.CFG", Lines(Numbered(12)));
    Ending end = Update(keys);
    EXPECT_EQ(end.kind, Ending::kEnd);
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(TrimmedRows(), "");
    EXPECT_EQ(ConsoleScreen().attr, 7);
    EXPECT_EQ(Cfg(), Lines(Numbered(12)));
  }
}

TEST(ConverterTest, ConvertsAndShowsTheUpdateScreens) {
  struct Case {
    const char* name;
    std::string file;
    std::string keys;
    std::string result;
  };
  std::vector<std::string> converted = Numbered(12);
  converted[0] = "C:\\BBS\\DATA\\";
  converted.push_back("Y");
  converted.push_back("Y");
  std::vector<std::string> fourteen = Numbered(14);
  fourteen[12] = "N";
  fourteen[13] = "N";
  std::vector<std::string> short_file = {"", "B", "C"};
  const std::string long_line(300, 'w');
  const Case cases[] = {
      {"twelve lines", Lines(Numbered(12)), "YC:\\BBS\\DATA\\\r", Lines(converted)},
      {"fourteen lines: 13 and 14 become Y", Lines(fourteen), "yC:\\BBS\\DATA\\\r",
       Lines(converted)},
      {"Shift+F6 is Y", Lines(Numbered(12)), Keys("\0\x59") + "C:\\BBS\\DATA\\\r",
       Lines(converted)},
      {"Esc: empty line 1", Lines(Numbered(12)), "Yabc\x1B",
       Lines({"", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9", "L10", "L11", "L12", "Y", "Y"})},
      {"fewer lines read as empty", Lines(short_file), "YD\r",
       Lines({"D", "B", "C", "", "", "", "", "", "", "", "", "", "Y", "Y"})},
      // Saved by a Linux editor; written back with CR LF.
      {"twelve LF-ended lines with a byte order mark",
       "\xEF\xBB\xBF" "L1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\nL10\nL11\nL12", "YC:\\BBS\\DATA\\\r",
       Lines(converted)},
      {"a long line is cut; 1A ends the reading", Lines({"x", long_line}) + "L3\x1A" "L3b\r\nL4\r\n",
       "YD\r",
       Lines({"D", long_line.substr(0, 255), "L3", "", "", "", "", "", "", "", "", "", "Y", "Y"})},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFileBytes("RORORIDO.CFG", c.file);
    Ending end = Update(c.keys);
    EXPECT_EQ(end.kind, Ending::kEnd) << c.name;
    EXPECT_EQ(end.code, 0) << c.name;
    EXPECT_EQ(Cfg(), c.result) << c.name;
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"RORORIDO.CFG"}) << c.name;
    EXPECT_EQ(TrimmedRows(), kBanner + "\n\n\xFE Updating RORORIDO.CFG\n\xFE Done!\n\n\n" +
                          std::string(kCreditLine) + "\n" + std::string(kBoardLine) + "\n")
        << c.name;
    EXPECT_EQ(ConsoleScreen().attr, 7) << c.name;
  }
  EXPECT_EQ(Attr(1, 1), 10);
  EXPECT_EQ(Attr(7, 2), 15);
  EXPECT_EQ(Attr(1, 5), 14);
  EXPECT_EQ(Attr(1, 6), 14);
  EXPECT_EQ(Attr(1, 9), 12);
  EXPECT_EQ(Attr(1, 10), 12);
}

TEST(ConverterTest, DirectoryFieldOfWidth50AtColumn4OfRow7) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(Numbered(12)));
  Ending end = Update("Y" + std::string(60, 'd'));  // Break in the field
  EXPECT_EQ(end.kind, Ending::kBreak);
  EXPECT_EQ(TrimmedRows(), kBanner + "\n\nNo Trailing '\\', Example: C:\\RG\\DATA\nDATA Files Path.\n : " +
                        std::string(49, 'd') + "^C\n");
  EXPECT_EQ(Attr(1, 5), 10);
  EXPECT_EQ(Attr(2, 7), 10);
  EXPECT_EQ(Attr(4, 7), 15);
  EXPECT_EQ(Attr(53, 7), 15);
  EXPECT_EQ(Cfg(), Lines(Numbered(12)));
}

TEST(ConverterTest, CtrlZInTheDirectoryIsNotTaken) {
  // A 1A in line 1 would end the file there: the old lines 2 to 12 would
  // read as empty ever after.
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(Numbered(12)));
  ASSERT_EQ(Update("YAB\x1A" "CD\r").kind, Ending::kEnd);
  std::vector<std::string> converted = Numbered(12);
  converted[0] = "ABCD";
  converted.push_back("Y");
  converted.push_back("Y");
  EXPECT_EQ(Cfg(), Lines(converted));
}

TEST(ConverterTest, CutAtEndOfFileMark) {
  struct Case {
    std::string text;
    std::string cut;
  };
  const std::string a128(128, 'a');
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"ab\x1A" "cd\x1A", "ab"},
      {"\x1A" + a128, "\x1A" + a128},         // 129 bytes: the mark is outside the window
      {"\x1A" + a128.substr(1), ""},          // 128 bytes: inside
      {"x\x1A" + a128 + "\x1A" "z", "x\x1A" + a128},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    CutAtEndOfFileMark(text);
    EXPECT_EQ(text, c.cut) << c.text.size();
  }
}

TEST(ConverterTest, NoSettingsFileStopsWith2BeforeTheDirectory) {
  ScratchDir dir;
  Ending end = Update("YC:\\X\r");
  EXPECT_EQ(end.kind, Ending::kRunError);
  EXPECT_EQ(end.code, 2);
  EXPECT_EQ(TrimmedRows(), kBanner);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
}

TEST(ConverterTest, ReadOnlySettingsFileStopsWith5Unchanged) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(Numbered(12)));
  chmod("RORORIDO.CFG", 0444);
  Ending end = Update("YC:\\X\r");
  EXPECT_EQ(end.kind, Ending::kRunError);
  EXPECT_EQ(end.code, 5);
  EXPECT_EQ(TrimmedRow(7), " : C:\\X");  // the directory was asked for first
  EXPECT_EQ(Cfg(), Lines(Numbered(12)));
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"RORORIDO.CFG"});
}

// Raises Break as the screen is cleared for the nth time.
class BreakAtClear : public ConsoleOutput {
 public:
  explicit BreakAtClear(int n) : n_(n) {}
  void Show(const Screen&, const ConsoleChange& change) override {
    if (change.cleared && --n_ == 0) RaiseBreak();
  }
  void Bell() override {}
  void Sleep(int) override {}
  void Finish(const Screen&, std::string_view) override {}

 private:
  int n_;
};

TEST(ConverterTest, BreakBetweenRewriteAndAppendLeavesTheOldFile) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(Numbered(12)));
  UseTestConsole();
  // The fourth clear is the "Updating" screen: the new file is being
  // written then.
  ConsoleSetBackends(std::make_unique<BreakAtClear>(4), MakeScriptedInput("YDATA\r"));
  Ending end = RunCommand([] { UpdateSettings(); });
  EXPECT_EQ(end.kind, Ending::kBreak);
  EXPECT_EQ(TrimmedRows(), "^C\n");
  EXPECT_EQ(Cfg(), Lines(Numbered(12)));
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"RORORIDO.CFG"});
}

TEST(ConverterTest, AnyFailingHostCallLeavesTheOldOrTheNewFile) {
  std::vector<std::string> converted = Numbered(12);
  converted[0] = "DATA";
  converted.push_back("Y");
  converted.push_back("Y");
  int calls = 0;
  {
    ScratchDir dir;
    WriteFileBytes("RORORIDO.CFG", Lines(Numbered(12)));
    HostFault fault;
    ASSERT_EQ(Update("YDATA\r").kind, Ending::kEnd);
    calls = fault.Count(HostCall::kAny);
  }
  ASSERT_GT(calls, 0);
  for (int k = 1; k <= calls; ++k) {
    ScratchDir dir;
    WriteFileBytes("RORORIDO.CFG", Lines(Numbered(12)));
    Ending end;
    {
      HostFault fault;
      fault.FailNth(HostCall::kAny, k, EIO);
      end = Update("YDATA\r");
    }
    std::string now = Cfg();
    if (end.kind == Ending::kRunError) {
      EXPECT_EQ(now, Lines(Numbered(12))) << "call " << k;
    } else {
      // A failure the file layer may pass over (a cleanup call): the
      // conversion then completed.
      EXPECT_EQ(now, Lines(converted)) << "call " << k;
    }
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"RORORIDO.CFG"}) << "call " << k;
  }
}

// The real binary, keys on standard input.

TEST(ConverterBinaryTest, Converts) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(Numbered(12)));
  BinaryRun run = RunBinary({.args = {"/u"}, .input = "YD:\\DATA\r"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> expected = Numbered(12);
  expected[0] = "D:\\DATA";
  expected.push_back("Y");
  expected.push_back("Y");
  EXPECT_EQ(Cfg(), Lines(expected));
  EXPECT_EQ(run.out, "░▒▓▒░ Dovizizidudi v1.3 " + std::string(kAuthorshipNotice) + "\n" +
                         "      Dovizizidudi Update Program v1.3 " +
                         std::string(kAuthorshipNotice) + "\n\n\n■ Updating RORORIDO.CFG\n■ Done!\n\n\n" +
                         std::string(kCreditLine) + "\n" + std::string(kBoardLine) + "\n");
}

TEST(ConverterBinaryTest, FailedWriteLeavesTheOldFile) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(Numbered(12)));  // 51 bytes
  // Twelve rewritten lines fit under the limit; with the two appended lines
  // they do not.
  BinaryRun run = RunBinary({.args = {"/U"}, .input = "YDATA\r", .file_size_limit = 56});
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_NE(run.out.find("Runtime error 101 at "), std::string::npos) << run.out;
  EXPECT_EQ(Cfg(), Lines(Numbered(12)));
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"RORORIDO.CFG"});
}

TEST(ConverterBinaryTest, BreakInTheDirectoryFieldLeavesTheFile) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(Numbered(12)));
  BinaryRun run = RunBinary({.args = {"/U"}, .input = "YC:\\HALF"});
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(Cfg(), Lines(Numbered(12)));
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"RORORIDO.CFG"});
}

}  // namespace
