// Damaged input: length bytes of 255 in every text field, BBS files of odd
// sizes, settings lines of 10 MB, NUL and 1A bytes in every setting. Each
// run ends with a clear run-time error or a sound result, never reads past
// a field or a record, and never writes a file it was not asked for.
#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "bulletin/records.h"
#include "settings/editor.h"
#include "testing/fault_fixture.h"

namespace {

constexpr size_t kTenMegabytes = 10 * 1024 * 1024;

// The longest run of `c` in text.
size_t LongestRun(const std::string& text, char c) {
  size_t best = 0, run = 0;
  for (char x : text) {
    run = x == c ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// A record whose every short string says 255 and is followed by its own
// letter to the end of the field.
std::string DamagedRecord(size_t size, const std::vector<std::pair<StringField, char>>& fields) {
  std::string r(size, '\x01');
  for (const auto& [field, letter] : fields) {
    r[field.offset] = '\xFF';
    for (size_t i = 1; i < field.span; ++i) r[field.offset + i] = letter;
  }
  return r;
}

TEST(DamagedInputTest, LengthBytesOf255ReadOnlyTheirOwnField) {
  ScratchDir dir;
  TestBbs bbs;
  bbs.settings.MailerDir = "MAILER";
  bbs.settings.CallerCount = "2";
  WriteBbsWithOldBulletins(bbs);
  std::string laston;
  for (int i = 0; i < 3; ++i)
    laston += DamagedRecord(kLastOnSize, {{kLastOnName, 'N'}, {kLastOnCity, 'C'},
                                          {kLastOnSpeed, 'S'}, {kLastOnTime, 'T'}});
  WriteFileBytes("DATA/LASTON.DAT", laston);
  std::string lastcall;
  for (int i = 0; i < 2; ++i)
    lastcall += DamagedRecord(kLastCallSize, {{kLastCallSystem, 'Y'}, {kLastCallSecond, 'Z'}});
  WriteFileBytes("MAILER/LASTCALL.FD", lastcall);
  Ending e = RunBulletinsInProcess();
  ASSERT_EQ(e.kind, Ending::kEnd) << e.detail;
  EXPECT_EQ(e.code, 0);
  for (const std::string& f : kBulletinFiles) {
    std::string text = ReadFileBytes(f);
    SCOPED_TRACE(f);
    EXPECT_EQ(text.find('\xFF'), std::string::npos);
    EXPECT_LE(LongestRun(text, 'N'), kLastOnName.span - 1);
    EXPECT_LE(LongestRun(text, 'C'), kLastOnCity.span - 1);
    EXPECT_EQ(LongestRun(text, 'S'), kLastOnSpeed.span - 1);
    EXPECT_EQ(LongestRun(text, 'T'), kLastOnTime.span - 1);
    EXPECT_EQ(LongestRun(text, 'Y'), kLastCallSystem.span - 1);
    EXPECT_EQ(LongestRun(text, 'Z'), kLastCallSecond.span - 1);
  }
}

TEST(DamagedInputTest, LengthBytesOf255InCurrentRecordsReadOnlyTheirOwnField) {
  ScratchDir dir;
  TestBbs bbs;
  bbs.settings.CallerCount = "2";
  WriteBbsWithOldBulletins(bbs);
  std::string laston;
  for (int i = 0; i < 3; ++i) {
    std::string record = DamagedRecord(kLastOn120Size, {{kLastOn120Name, 'N'}, {kLastOn120City, 'C'}});
    record[kLastOn120Invisible] = '\0';  // shown
    laston += record;
  }
  WriteFileBytes("DATA/LASTON.DAT", laston);
  WriteFileBytes("DATA/HISTORY.DAT", History120File(bbs.days));
  Ending e = RunBulletinsInProcess();
  ASSERT_EQ(e.kind, Ending::kEnd) << e.detail;
  for (const std::string& f : kBulletinFiles) {
    std::string text = ReadFileBytes(f);
    SCOPED_TRACE(f);
    EXPECT_EQ(text.find('\xFF'), std::string::npos);
    EXPECT_EQ(LongestRun(text, 'N'), kLastOn120Name.span - 1);
    EXPECT_EQ(LongestRun(text, 'C'), kLastOn120City.span - 1);
  }
}

TEST(DamagedInputTest, OddSizedLastOnReadsItsWholeRecordsAndFailsAtThePartOne) {
  TestBbs bbs;  // seven callers, CallerCount 6
  const std::string whole = LastOnFile(bbs.callers);
  Bulletins fresh;
  {
    ScratchDir dir;
    bbs.Write();
    ASSERT_EQ(RunBulletinsInProcess().code, 0);
    fresh = ReadBulletins();
  }
  for (size_t extra : {size_t{1}, size_t{50}, kLastOnSize - 1}) {
    SCOPED_TRACE(extra);
    ScratchDir dir;
    WriteBbsWithOldBulletins(bbs);
    WriteFileBytes("DATA/LASTON.DAT", whole + std::string(extra, '\x1A'));
    Ending e = RunBulletinsInProcess();
    EXPECT_EQ(e.code, 0) << e.detail;
    EXPECT_EQ(ReadBulletins(), fresh);

    // The part record itself: a read past the end.
    TestBbs past = bbs;
    past.settings.CallerCount = "7";
    WriteFileBytes(kSettingsPath, SettingsText(past.settings));
    WriteOldBulletins();
    e = RunBulletinsInProcess();
    EXPECT_EQ(e.kind, Ending::kRunError);
    EXPECT_EQ(e.code, 100);
    EXPECT_EQ(ReadBulletins(), (Bulletins{"old plain\r\n", "old ansi\r\n", "old avatar\r\n"}));
  }
}

TEST(DamagedInputTest, TenMegabyteSettingsLinesEndCleanly) {
  struct Case {
    const char* name;
    std::string Settings::*setting;
    std::string text;
    int code;
  };
  const Case cases[] = {
      // Cut to 255 bytes: a data directory that is not there.
      {"data directory", &Settings::DataDir, std::string(kTenMegabytes, 'D'), 3},
      {"bulletin name", &Settings::BulletinName, std::string(kTenMegabytes, 'B'), 3},
      {"colour", &Settings::NameColor, std::string(kTenMegabytes, '7'), 0},
      {"caller count of digits", &Settings::CallerCount, std::string(kTenMegabytes, '6'), 106},
      {"caller count behind blanks", &Settings::CallerCount,
       std::string(kTenMegabytes, ' ') + "6", 0},
      {"caller count behind empty lines", &Settings::CallerCount,
       [] {
         std::string s;
         for (size_t i = 0; i < kTenMegabytes / 2; ++i) s += "\r\n";
         return s + "6";
       }(),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    TestBbs bbs;
    bbs.settings.*c.setting = c.text;
    WriteBbsWithOldBulletins(bbs);
    Ending e = RunBulletinsInProcess();
    EXPECT_EQ(e.code, c.code) << e.detail;
    if (c.code != 0) {
      EXPECT_EQ(e.kind, Ending::kRunError);
      EXPECT_EQ(ReadBulletins(), (Bulletins{"old plain\r\n", "old ansi\r\n", "old avatar\r\n"}));
    }
    EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
  }
}

TEST(DamagedInputTest, EditorShowsA10MegabyteLineCutAndQuitLeavesTheFile) {
  ScratchDir dir;
  TestBbs bbs;
  bbs.settings.BulletinName = std::string(kTenMegabytes, 'B');
  bbs.Write();
  const std::string before = ReadFileBytes(kSettingsPath);
  UseTestConsole("q");
  Ending e = RunCommand([] { ConfigureSettings(); });
  EXPECT_EQ(e.kind, Ending::kEnd) << e.detail;
  EXPECT_EQ(ReadFileBytes(kSettingsPath), before);
  // One edit saves the value as read: its first 255 bytes.
  UseTestConsole("B\rq");
  e = RunCommand([] { ConfigureSettings(); });
  EXPECT_EQ(e.kind, Ending::kEnd) << e.detail;
  bbs.settings.BulletinName.resize(255);
  EXPECT_EQ(ReadFileBytes(kSettingsPath), SettingsText(bbs.settings));
}

// A NUL or 1A anywhere in any setting: the run either ends with a run-time
// error or writes the three bulletins it names, and no other file appears.
// A NUL in a path is a name that cannot be: taken as its end, it would
// write all three bulletins to one file of a shorter name.
TEST(DamagedInputTest, NulAnd1AInEverySettingEndCleanly) {
  for (char bad : {'\0', '\x1A'}) {
    for (int line = 1; line <= kSettingCount; ++line) {
      for (size_t from_end : {0, 1, 4}) {
        TestBbs bbs;
        bbs.settings.MailerDir = "MAILER";
        std::string Settings::*setting = SettingOfLine(line).field;
        std::string& value = bbs.settings.*setting;
        size_t at = value.size() >= from_end ? value.size() - from_end : 0;
        value.insert(at, 1, bad);
        SCOPED_TRACE("line " + std::to_string(line) + ": \"" + EscapeForLog(value) + "\"");
        ScratchDir dir;
        WriteBbsWithOldBulletins(bbs);
        const std::vector<std::string> top = ListDir("."), misc = ListDir("MISC");
        Ending e = RunBulletinsInProcess();
        EXPECT_TRUE(e.kind == Ending::kEnd || e.kind == Ending::kRunError) << e.kind;
        bool path = setting == &Settings::DataDir || setting == &Settings::BulletinName ||
                    setting == &Settings::MailerDir;
        if (bad == '\0' && path) {
          EXPECT_EQ(e.kind, Ending::kRunError);
          EXPECT_EQ(e.code, 3) << e.detail;
        }
        if (e.kind == Ending::kRunError) {
          EXPECT_NE(e.detail, "");
          EXPECT_EQ(ReadBulletins(),
                    (Bulletins{"old plain\r\n", "old ansi\r\n", "old avatar\r\n"}));
        }
        EXPECT_EQ(ListDir("."), top);
        EXPECT_EQ(ListDir("MISC"), misc);
      }
    }
  }
}

}  // namespace
