// RORORIDO.CFG: the default file, the editor's read of all fourteen lines
// and the writer.
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include "testing/support.h"

namespace {

std::string Lines(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::vector<std::string> Values(const Settings& s) {
  std::vector<std::string> values;
  for (const SettingRow& row : kSettingRows) values.push_back(s.*row.field);
  return values;
}

TEST(SettingsFileTest, DefaultFileIsThe75Bytes) {
  ScratchDir dir;
  Ending end = RunCommand([] { WriteSettings(DefaultSettings()); });
  ASSERT_EQ(end.kind, Ending::kReturned) << end.detail;
  EXPECT_EQ(ReadFileBytes(dir / "RORORIDO.CFG"),
            "C:\\RG\\DATA\r\nC:\\RG\\MISC\\LOGON1\r\n14\r\n10\r\n11\r\n09\r\n13\r\nNO\r\n"
            "11\r\n09\r\n6\r\nY\r\nY\r\nY\r\n");
  EXPECT_EQ(ReadFileBytes(dir / "RORORIDO.CFG").size(), 75u);
}

TEST(SettingsFileTest, ReadTakesFourteenWholeLines) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> values;
  };
  const std::string long_line(300, 'x');
  const Case cases[] = {
      {"fourteen lines, extra lines ignored",
       Lines({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"}),
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"}},
      {"short file: missing lines empty", Lines({"a", "", " b "}),
       {"a", "", " b ", "", "", "", "", "", "", "", "", "", "", ""}},
      {"1A ends the file", "a\r\nb\x1A" "c\r\nd\r\n",
       {"a", "b", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"a long line is cut to 255", Lines({long_line, "b"}),
       {long_line.substr(0, 255), "b", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"a lone LF is data where the file holds a CR LF", "a\nb\r\nc\r\n",
       {"a\nb", "c", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"a typed Ctrl-J stays in its value", Lines({"C:\\RG\nDATA", "b"}),
       {"C:\\RG\nDATA", "b", "", "", "", "", "", "", "", "", "", "", "", ""}},
      // Saved by a Linux editor: no CR LF anywhere.
      {"LF line ends", "a\nb\n\nd\n", {"a", "b", "", "d", "", "", "", "", "", "", "", "", "", ""}},
      {"LF line ends, no last one", "a\nb", {"a", "b", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"LF line ends and a lone CR", "a\rb\nc\n",
       {"a", "b", "c", "", "", "", "", "", "", "", "", "", "", ""}},
      {"LF line ends, 1A ends the file", "a\nb\x1A" "c\nd\n",
       {"a", "b", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"a byte order mark is skipped", "\xEF\xBB\xBF" "a\r\nb\r\n",
       {"a", "b", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"a byte order mark and LF ends", "\xEF\xBB\xBF" "a\nb\n",
       {"a", "b", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"a byte order mark alone", "\xEF\xBB\xBF", {"", "", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"only the start's byte order mark", "a\r\n\xEF\xBB\xBF" "b\r\n",
       {"a", "\xEF\xBB\xBF" "b", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"a CR LF far on makes it DOS text", "a\nb\n" + std::string(70000, 'x') + "\r\n",
       {"a\nb\n" + std::string(251, 'x'), "", "", "", "", "", "", "", "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFileBytes(dir / "RORORIDO.CFG", c.file);
    Settings s;
    Ending end = RunCommand([&] { s = ReadSettings(); });
    ASSERT_EQ(end.kind, Ending::kReturned) << c.name << " " << end.detail;
    EXPECT_EQ(Values(s), c.values) << c.name;
  }
}

TEST(SettingsFileTest, WriteReplacesTheWholeFile) {
  ScratchDir dir;
  WriteFileBytes(dir / "RORORIDO.CFG", std::string(500, 'z') + "\r\n");
  Settings s = DefaultSettings();
  s.MailerDir = "";
  s.ShowStats = "N";
  Ending end = RunCommand([&] { WriteSettings(s); });
  ASSERT_EQ(end.kind, Ending::kReturned) << end.detail;
  EXPECT_EQ(ReadFileBytes(dir / "RORORIDO.CFG"),
            Lines({"C:\\RG\\DATA", "C:\\RG\\MISC\\LOGON1", "14", "10", "11", "09", "13", "", "11",
                   "09", "6", "Y", "Y", "N"}));
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"RORORIDO.CFG"});
}

TEST(SettingsFileTest, MissingFileIsRunError2) {
  ScratchDir dir;
  Ending end = RunCommand([] { ReadSettings(); });
  EXPECT_EQ(end.kind, Ending::kRunError);
  EXPECT_EQ(end.code, 2);
}

}  // namespace

// The older layout is a file that ends right after its twelfth line,
// however the lines end.
TEST(SettingsFileTest, TheOlderLayoutEndsAfterTwelveLines) {
  auto lines = [](int count, const char* end) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "L" + std::to_string(i) + end;
    return text;
  };
  struct Case {
    const char* what;
    std::string text;
    bool older;
  };
  const Case cases[] = {
      {"twelve lines", lines(12, "\r\n"), true},
      {"twelve, the last without its end", lines(11, "\r\n") + "L12", true},
      {"twelve of a Linux editor", lines(12, "\n"), true},
      {"twelve, then the end-of-file byte", lines(12, "\r\n") + "\x1A" + lines(2, "\r\n"), true},
      {"eleven", lines(11, "\r\n"), false},
      {"thirteen", lines(13, "\r\n"), false},
      {"fourteen", lines(14, "\r\n"), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFileBytes("RORORIDO.CFG", c.text);
    EXPECT_EQ(SettingsFileOfOlderLayout(), c.older);
  }
}
