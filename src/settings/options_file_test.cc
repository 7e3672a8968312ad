// RORORIDO.OPT: what the reader takes from each kind of line, the problems
// it names, and the editor's rewrite of one option that keeps every other
// line as it stands.
#include "settings/options_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/support.h"

namespace {

const OptionRow& Row(OptionId id) { return kOptionRows[static_cast<size_t>(id)]; }

// The options as text, so that a case reads as the file does.
std::string Shown(const Options& o) {
  std::string text = "names";
  for (const std::string& n : o.HideNames) text += " [" + n + "]";
  text += "; ids";
  for (int32_t id : o.HideUserIds) text += " " + std::to_string(id);
  text += "; merge " + std::to_string(o.MergeRepeats) + "; speeds";
  for (const SpeedPair& p : o.SpeedText) text += " [" + p.from + "]=[" + p.to + "]";
  return text + "; place " + (o.ExportPlace ? "yes" : "no");
}

std::string Problems(const OptionsRead& read) {
  std::string text;
  for (const OptionProblem& p : read.problems) text += OptionProblemLine(p) + "\n";
  return text;
}

const std::string kDefaults = "names; ids; merge 0; speeds; place yes";

TEST(OptionsFileTest, WhatEachLineGives) {
  struct Case {
    const char* what;
    std::string file;
    std::string options;
    std::string problems;
  };
  const Case cases[] = {
      {"an empty file", "", kDefaults, ""},
      {"the defaults written out", DefaultOptionsText(), kDefaults, ""},
      {"the defaults by hand", "HideNames=\nHideUserIds=\nMergeRepeats=0\nSpeedText=\nExportPlace=Yes\n", kDefaults,
       ""},
      {"comments and blank lines", "; the sysop's own\r\n\r\n   \r\n  ; indented\r\n\x1A", kDefaults, ""},
      {"every option", "HideNames=Sysop;Jon Doe\r\nHideUserIds=1;42\r\nMergeRepeats=30\r\n"
                       "SpeedText=Local=Local;*=Telnet\r\nExportPlace=No\r\n",
       "names [Sysop] [Jon Doe]; ids 1 42; merge 30; speeds [Local]=[Local] [*]=[Telnet]; place no", ""},
      {"keys in any case, blanks around keys, values and items",
       " hidenames = Sysop ; Jon Doe \n MERGEREPEATS\t=\t15\nexportplace = no\x1A",
       "names [Sysop] [Jon Doe]; ids; merge 15; speeds; place no", ""},
      {"LF, CR and no end on the last line", "MergeRepeats=5\rHideNames=A\nExportPlace=NO",
       "names [A]; ids; merge 5; speeds; place no", ""},
      {"a byte order mark", "\xEF\xBB\xBFMergeRepeats=7\r\n", "names; ids; merge 7; speeds; place yes", ""},
      {"empty items are dropped", "HideNames=;;Sysop;;\r\nSpeedText=;2400=Slow;\r\n",
       "names [Sysop]; ids; merge 0; speeds [2400]=[Slow]; place yes", ""},
      {"a speed may show as nothing, and = in the shown text", "SpeedText=Local=;*=a=b\r\n",
       "names; ids; merge 0; speeds [Local]=[] [*]=[a=b]; place yes", ""},
      {"the largest merge", "MergeRepeats=1440\r\n", "names; ids; merge 1440; speeds; place yes", ""},
      {"a line that is not Key=Value", "HideNames=Sysop\r\nSysop\r\n=x\r\n", "names [Sysop]; ids; merge 0; speeds; place yes",
       "RORORIDO.OPT line 2: \"Sysop\" is not Key=Value: the line is ignored\n"
       "RORORIDO.OPT line 3: \"=x\" is not Key=Value: the line is ignored\n"},
      {"an unknown key", "\r\nHide=Sysop\r\n", kDefaults,
       "RORORIDO.OPT line 2: no option \"Hide\" (the options are HideNames, HideUserIds, MergeRepeats, "
       "SpeedText, ExportPlace): the line is ignored\n"},
      {"a bad value leaves its option off, the others stand",
       "MergeRepeats=1441\r\nHideNames=Sysop\r\nHideUserIds=1;x2\r\nSpeedText=Local\r\nExportPlace=maybe\r\n",
       "names [Sysop]; ids; merge 0; speeds; place yes",
       "RORORIDO.OPT line 1: MergeRepeats=1441: not a whole number of minutes from 0 to 1440: MergeRepeats is off\n"
       "RORORIDO.OPT line 3: HideUserIds=1;x2: \"x2\" is not a user number: HideUserIds is off\n"
       "RORORIDO.OPT line 4: SpeedText=Local: \"Local\" is not a pair from=to: SpeedText is off\n"
       "RORORIDO.OPT line 5: ExportPlace=maybe: not Yes or No: ExportPlace is off\n"},
      {"numbers that are not whole or too large", "MergeRepeats=-5\nHideUserIds=2147483648\n", kDefaults,
       "RORORIDO.OPT line 1: MergeRepeats=-5: not a whole number of minutes from 0 to 1440: MergeRepeats is off\n"
       "RORORIDO.OPT line 2: HideUserIds=2147483648: \"2147483648\" is not a user number: HideUserIds is off\n"},
      {"a key given again: the first line stands", "MergeRepeats=10\nmergerepeats=20\n",
       "names; ids; merge 10; speeds; place yes",
       "RORORIDO.OPT line 2: MergeRepeats again (first on line 1): the line is ignored\n"},
      {"a bad first line still is the first", "ExportPlace=maybe\nExportPlace=No\n", kDefaults,
       "RORORIDO.OPT line 1: ExportPlace=maybe: not Yes or No: ExportPlace is off\n"
       "RORORIDO.OPT line 2: ExportPlace again (first on line 1): the line is ignored\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OptionsRead read = ParseOptions(c.file);
    EXPECT_TRUE(read.present);
    EXPECT_EQ(Shown(read.options), c.options);
    EXPECT_EQ(Problems(read), c.problems);
  }
}

TEST(OptionsFileTest, TheFileIsReadWithTheSettingsFilesSafety) {
  {
    ScratchDir dir;
    OptionsRead read;
    Ending end = RunCommand([&] { read = ReadOptionsFile(); });
    ASSERT_EQ(end.kind, Ending::kReturned) << end.detail;
    EXPECT_FALSE(read.present);
    EXPECT_EQ(Shown(read.options), kDefaults);
  }
  {
    // Found as DOS finds it, whatever the case of its name.
    ScratchDir dir;
    WriteFileBytes("rororido.opt", "MergeRepeats=3\r\n");
    OptionsRead read;
    Ending end = RunCommand([&] { read = ReadOptionsFile(); });
    ASSERT_EQ(end.kind, Ending::kReturned) << end.detail;
    EXPECT_EQ(read.options.MergeRepeats, 3);
  }
  {
    ScratchDir dir;
    ASSERT_EQ(::mkdir("RORORIDO.OPT", 0777), 0);
    Ending end = RunCommand([] { ReadOptionsFile(); });
    EXPECT_EQ(end.kind, Ending::kRunError);
    EXPECT_EQ(end.code, 5);
    EXPECT_NE(end.detail.find("RORORIDO.OPT"), std::string::npos) << end.detail;
  }
}

TEST(OptionsFileTest, TheValueShownIsTheFirstLinesOrTheDefault) {
  const std::string file = "; mine\r\nmergerepeats =  45 \r\nMergeRepeats=9\r\nExportPlace=maybe\r\n";
  EXPECT_EQ(OptionValueText(file, Row(OptionId::kMergeRepeats)), "45");
  EXPECT_EQ(OptionValueText(file, Row(OptionId::kExportPlace)), "maybe");
  EXPECT_EQ(OptionValueText(file, Row(OptionId::kHideNames)), "");
  EXPECT_EQ(OptionValueText("", Row(OptionId::kExportPlace)), "Yes");
  EXPECT_EQ(OptionValueText("", Row(OptionId::kMergeRepeats)), "0");
}

TEST(OptionsFileTest, SettingOneOptionKeepsEveryOtherLine) {
  struct Case {
    const char* what;
    std::string file;
    OptionId option;
    std::string value;
    std::string written;
  };
  const std::string kept = "; comments stay\r\n\r\nFoo=unknown stays\r\nnot an option\r\n";
  const Case cases[] = {
      {"its line takes the value, up to its = as it was", kept + "  hidenames = Sysop\r\n" + kept,
       OptionId::kHideNames, "Sysop;Bob", kept + "  hidenames =Sysop;Bob\r\n" + kept},
      {"only the first of two lines", "MergeRepeats=1\nMergeRepeats=2\n", OptionId::kMergeRepeats, "30",
       "MergeRepeats=30\nMergeRepeats=2\n"},
      {"a last line without its end keeps none", "ExportPlace=Yes", OptionId::kExportPlace, "No",
       "ExportPlace=No"},
      {"a new line, ended as the file's", kept, OptionId::kSpeedText, "*=Telnt", kept + "SpeedText=*=Telnt\r\n"},
      {"a new line in a file of LF ends", "; mine\n", OptionId::kMergeRepeats, "5", "; mine\nMergeRepeats=5\n"},
      {"a new line after a last line without its end", "; mine\nFoo=1", OptionId::kMergeRepeats, "5",
       "; mine\nFoo=1\nMergeRepeats=5\n"},
      {"a new file", "", OptionId::kHideNames, "Sysop", "HideNames=Sysop\r\n"},
      {"CR and LF typed into the value would split its line", "", OptionId::kHideNames, "Sy\nsop\r",
       "HideNames=Sysop\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WithOptionValue(c.file, Row(c.option), c.value), c.written);
  }
}

TEST(OptionsFileTest, TheWriterReplacesTheFileAsReadThen) {
  ScratchDir dir;
  const std::string file = "; mine\r\n\xFE odd \xB0 bytes\r\nHideNames=Sysop\r\n";
  WriteFileBytes("RORORIDO.OPT", file);
  Ending end = RunCommand([] { WriteOptionValue(Row(OptionId::kMergeRepeats), "20"); });
  ASSERT_EQ(end.kind, Ending::kReturned) << end.detail;
  EXPECT_EQ(ReadFileBytes("RORORIDO.OPT"), file + "MergeRepeats=20\r\n");
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"RORORIDO.OPT"});
}

}  // namespace
