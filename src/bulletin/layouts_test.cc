// Which layout each BBS file is read in, without RORORIDO_RECORDS: told by
// its size, or by its records where the size fits both layouts, or by the
// other file; end to end through the real program over files written as
// the BBS writes them, and the judgement of single records.
#include "bulletin/layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/bbs_fixture.h"

namespace {

constexpr int32_t kDay = 86400;
constexpr int32_t kNov14 = 19675;  // 14 November 2023, days after 1970

// Caller rows of each bulletin: its lines after the frame up to the first
// empty one.
struct Rows {
  std::vector<std::string> asc, ans, avt;
};

Rows RowsOf(const Bulletins& b) {
  auto rows = [](const std::string& bulletin, size_t frame_end) {
    std::vector<std::string> lines = LinesFrom(bulletin, frame_end);
    lines.erase(std::find(lines.begin(), lines.end(), ""), lines.end());
    return lines;
  };
  return {rows(b.asc, kAscFrameEnd), rows(b.ans, kAnsFrameEnd), rows(b.avt, kAvtFrameEnd)};
}

// The callers of a day as the BBS writes them, in logon order: every fifth
// invisible, every third new, all but the last two logged off (their
// record rewritten then, with other bytes after its texts).
std::string DayOfCallers(int count, std::vector<std::string>* visible_names = nullptr) {
  static const char* const kPlaces[] = {"Duluth, MN", "Superior, WI", "Ely, MN", "Local"};
  static const int32_t kSpeeds[] = {33600, 2400, 0, 14400, 28800, 115200};
  std::string file;
  for (int i = 0; i < count; ++i) {
    LastOn120 r;
    r.number = 100 + i;
    r.name = "Caller " + std::to_string(i);
    r.city = kPlaces[i % 4];
    r.speed = kSpeeds[i % 6];
    r.logon = kNov14 * kDay + 6 * 3600 + i * 1200;
    r.new_user = i % 3 == 0;
    r.invisible = i % 5 == 4;
    r.node = static_cast<uint8_t>(1 + i % 2);
    r.user_id = 100 + i;
    const bool off = i < count - 2;
    if (off) r.logoff = r.logon + 1100;
    file += LastOn120Bytes(r, off ? 7 : 0);
    if (!r.invisible && visible_names) visible_names->push_back(r.name);
  }
  return file;
}

// `days` days, today's last with `calls` calls.
std::vector<HistoryRecord> Days(int days, int calls) {
  std::vector<HistoryRecord> d(static_cast<size_t>(days), {12, 1, 3, 0, 2, 5});
  d.back() = {calls, calls / 3, 4, 1, 0, 2};
  return d;
}

void WriteSettingsWithCallerCount(int k) {
  Settings s = TestSettings();
  s.CallerCount = std::to_string(k);
  WriteFileBytes("RORORIDO.CFG", SettingsFile(s));
}

std::string CallsItem(int calls) {
  char item[32];
  std::snprintf(item, sizeof item, calls <= 9 ? "    Calls:   %d" : "    Calls:  %d", calls);
  return item;
}

// A current BBS through the day, for each length of HISTORY.DAT: every
// count of callers from none to 40, CallerCount 6. 23 callers are also 32
// early ones and 15 days 44 early days: the records tell then.
class CurrentBbsOfEveryLength : public ::testing::TestWithParam<int> {};

TEST_P(CurrentBbsOfEveryLength, ShowsTheNewestCallersAndSaysNothing) {
  const int days = GetParam();
  ScratchDir dir;
  TestBbs bbs;
  bbs.Write();
  WriteSettingsWithCallerCount(6);
  for (int callers = 0; callers <= 40; ++callers) {
    SCOPED_TRACE(std::to_string(days) + " days, " + std::to_string(callers) + " callers");
    std::vector<std::string> names;
    WriteFileBytes("DATA/LASTON.DAT", DayOfCallers(callers, &names));
    WriteFileBytes("DATA/HISTORY.DAT", DatedHistoryFile(Days(days, callers), RecordLayout::k120));
    BinaryRun run = RunBinary({});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Bulletins b = ReadBulletins();
    const Rows rows = RowsOf(b);
    if (names.size() > 7) names.erase(names.begin(), names.end() - 7);
    ASSERT_EQ(rows.asc.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_NE(rows.asc[i].find(names[i] + " "), std::string::npos) << rows.asc[i];
      EXPECT_NE(rows.avt[i].find(names[i] + " "), std::string::npos) << rows.avt[i];
    }
    EXPECT_EQ(rows.ans, rows.avt);
    EXPECT_NE(b.asc.find(CallsItem(callers) + "  New Users:"), std::string::npos) << b.asc;
  }
}

INSTANTIATE_TEST_SUITE_P(Days, CurrentBbsOfEveryLength, ::testing::Range(1, 61));

// Early files of every length, records and days alike: the bulletins of
// the early layout asked for, and nothing on standard error. 32 callers
// are also 23 current ones.
TEST(EarlyBbsOfEveryLength, ReadsAsTheEarlyLayoutAskedFor) {
  ScratchDir dir;
  TestBbs bbs;
  bbs.Write();
  for (size_t length = 1; length <= 40; ++length) {
    SCOPED_TRACE(std::to_string(length) + " records");
    std::vector<LastOnRecord> callers;
    for (size_t i = 0; i < length; ++i) callers.push_back(bbs.callers[i % bbs.callers.size()]);
    std::vector<HistoryRecord> days(length, bbs.days[0]);
    days.back() = bbs.days[1];
    WriteFileBytes("DATA/LASTON.DAT", LastOnFile(callers));
    WriteFileBytes("DATA/HISTORY.DAT", HistoryFile(days));
    WriteSettingsWithCallerCount(static_cast<int>(std::min<size_t>(length, 10) - 1));
    BinaryRun automatic = RunBinary({});
    const Bulletins told = ReadBulletins();
    BinaryRun asked = RunBinary({.env = {"RORORIDO_RECORDS=1993"}});
    ASSERT_EQ(automatic.exit_code, 0) << automatic.err;
    EXPECT_EQ(automatic.err, "");
    EXPECT_EQ(told, ReadBulletins());
    EXPECT_EQ(automatic.out, asked.out);
  }
}

// A sysop who copied an old HISTORY.DAT beside a current LASTON.DAT, or
// the other way round: each file in its own layout, by its size or, where
// the size fits both, by its records; the rows and the statistics are
// those of a BBS whose files are all of one layout.
TEST(LayoutsSideBySide, EachFileIsReadInItsOwnLayout) {
  std::vector<std::string> names23, names7;
  const std::string current23 = DayOfCallers(23, &names23), current7 = DayOfCallers(7, &names7);
  // The early files that say the same: the visible callers newest first.
  auto early_of = [](const std::vector<std::string>& names) {
    std::vector<LastOnRecord> early;
    for (auto n = names.rbegin(); n != names.rend(); ++n)
      early.push_back({100, *n, "Town", "2400", "10:00 pm", 0});
    return LastOnFile(early);
  };
  std::vector<LastOnRecord> early32(32, {7, "Early Caller", "Old Town", "2400", "10:00 pm", 0});
  for (size_t i = 0; i < early32.size(); ++i) early32[i].name = "Early " + std::to_string(i);
  struct Case {
    const char* what;
    std::string laston, history;
    std::vector<std::string> newest;  // top to bottom, CallerCount 3
    const char* stats;
  };
  const Case cases[] = {
      {"current callers by size, early days by size", current7,
       DatedHistoryFile(Days(3, 7), RecordLayout::k1993), {names7.end() - 4, names7.end()},
       "    Calls:   7  New Users:  2"},
      {"both by their records", current23, DatedHistoryFile(Days(44, 23), RecordLayout::k1993),
       {names23.end() - 4, names23.end()}, "    Calls:  23  New Users:  7"},
      {"early callers by size, current days by size", early_of(names7),
       DatedHistoryFile(Days(4, 9), RecordLayout::k120), {names7.end() - 4, names7.end()},
       "    Calls:   9  New Users:  3"},
      {"early callers by their records, current days by theirs", LastOnFile(early32),
       DatedHistoryFile(Days(15, 31), RecordLayout::k120),
       {"Early 3", "Early 2", "Early 1", "Early 0"}, "    Calls:  31  New Users: 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    TestBbs bbs;
    bbs.Write();
    WriteSettingsWithCallerCount(3);
    WriteFileBytes("DATA/LASTON.DAT", c.laston);
    WriteFileBytes("DATA/HISTORY.DAT", c.history);
    BinaryRun run = RunBinary({});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Bulletins b = ReadBulletins();
    const Rows rows = RowsOf(b);
    ASSERT_EQ(rows.asc.size(), c.newest.size());
    for (size_t i = 0; i < rows.asc.size(); ++i)
      EXPECT_NE(rows.asc[i].find(c.newest[i] + " "), std::string::npos) << rows.asc[i];
    EXPECT_NE(b.asc.find("\r\n" + std::string(c.stats)), std::string::npos) << b.asc;
  }
}

// The texts callers choose never tell the layout: 23 current callers whose
// names and places are early logon times, and 32 early ones whose names and
// places fill their fields, are read in their own layouts.
TEST(LayoutsSideBySide, NamesAndPlacesNeverTell) {
  std::string current;
  for (int i = 0; i < 23; ++i)
    current += LastOn120Bytes({1 + i, "10:42 pm", "11:5" + std::to_string(i % 10) + " am", 2400,
                               kNov14 * kDay + i * 60, 0, 0, 1, 1 + i, 0},
                              0);
  std::vector<LastOnRecord> early(32, {7, std::string(38, '9'), std::string(30, ':'), "2400",
                                       "09:15 am", 0});
  const std::string history = DatedHistoryFile(Days(15, 23), RecordLayout::k120);
  struct Case {
    std::string laston;
    std::string row;  // the newest caller's, in the .ASC
  };
  const Case cases[] = {
      {current, std::string(14, ' ') + "23   00:22   10:42 pm" + std::string(16, ' ') + "11:52 am" +
                    std::string(16, ' ') + "2400"},
      {LastOnFile(early), std::string(8 + 6, ' ') + "7   09:15 am   " + std::string(38, '9')},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    TestBbs bbs;
    bbs.Write();
    WriteSettingsWithCallerCount(0);
    WriteFileBytes("DATA/LASTON.DAT", c.laston);
    WriteFileBytes("DATA/HISTORY.DAT", history);
    BinaryRun run = RunBinary({});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Rows rows = RowsOf(ReadBulletins());
    ASSERT_EQ(rows.asc.size(), 1u);
    EXPECT_TRUE(rows.asc[0].starts_with(c.row)) << rows.asc[0];
  }
}

// One record judged in each layout, field by field.
TEST(WellFormedRecords, EarlyCallersAsTheBbsWritesThem) {
  struct Case {
    const char* time;
    bool well_formed;
  };
  const Case cases[] = {
      {"10:42 pm", true}, {"9:05 am", true},  {"23:59", true},   {"00:00", true},
      {"12:00am", true},  {"1:15p", true},    {"07:08:09", true}, {"11:52 PM", true},
      {"", false},        {"1042", false},    {"24:00", false},  {"10:60", false},
      {"13:00 pm", false}, {"10:42 xm", false}, {"10:4", false}, {"ab:cd", false},
      {"10:42 pmx", false},
  };
  for (const Case& c : cases) {
    std::string bytes = LastOnBytes({1, "Name", "Place", "2400", c.time, 0});
    EXPECT_EQ(LastOnWellFormed(reinterpret_cast<const uint8_t*>(bytes.data()), RecordLayout::k1993),
              c.well_formed)
        << c.time;
  }
  // A length byte beyond its field's span.
  for (StringField field : {kLastOnName, kLastOnCity, kLastOnSpeed, kLastOnTime}) {
    std::string bytes = LastOnBytes({1, "Name", "Place", "2400", "10:42 pm", 0});
    bytes[field.offset] = static_cast<char>(field.span);
    EXPECT_FALSE(LastOnWellFormed(reinterpret_cast<const uint8_t*>(bytes.data()), RecordLayout::k1993))
        << field.offset;
  }
}

TEST(WellFormedRecords, CurrentCallersAsTheBbsWritesThem) {
  const LastOn120 sound{42, "Name", "Place", 2400, kNov14 * kDay, 0, 0, 1, 42, 0};
  struct Case {
    const char* what;
    void (*change)(LastOn120&);
    bool well_formed;
  };
  const Case cases[] = {
      {"as written at the logon", [](LastOn120&) {}, true},
      {"logged off", [](LastOn120& r) { r.logoff = r.logon + 600; }, true},
      {"a local logon", [](LastOn120& r) { r.speed = 0; }, true},
      {"a negative speed", [](LastOn120& r) { r.speed = -1; }, false},
      {"a speed of text", [](LastOn120& r) { r.speed = 0x6E776F54; }, false},
      {"a logon before 1970", [](LastOn120& r) { r.logon = -60; }, false},
      {"no logon time", [](LastOn120& r) { r.logon = 0; }, false},
      {"a logoff before the logon", [](LastOn120& r) { r.logoff = r.logon - 1; }, false},
      {"a negative caller number", [](LastOn120& r) { r.number = -5; }, false},
      {"a negative user", [](LastOn120& r) { r.user_id = -5; }, false},
      {"a name of 37 characters, cut to 36", [](LastOn120& r) { r.name = std::string(37, 'n'); }, true},
  };
  for (const Case& c : cases) {
    LastOn120 r = sound;
    c.change(r);
    std::string bytes = LastOn120Bytes(r);
    EXPECT_EQ(LastOnWellFormed(reinterpret_cast<const uint8_t*>(bytes.data()), RecordLayout::k120),
              c.well_formed)
        << c.what;
  }
  for (StringField field : {kLastOn120Name, kLastOn120City}) {
    std::string bytes = LastOn120Bytes(sound);
    bytes[field.offset] = static_cast<char>(field.span);
    EXPECT_FALSE(LastOnWellFormed(reinterpret_cast<const uint8_t*>(bytes.data()), RecordLayout::k120))
        << field.offset;
  }
}

TEST(WellFormedRecords, DaysAsTheBbsWritesThem) {
  const std::vector<HistoryRecord> day = {{38, 3, 7, 1, 12, 9}};
  auto judged = [](const std::string& bytes, RecordLayout layout) {
    return HistoryWellFormed(reinterpret_cast<const uint8_t*>(bytes.data()), layout);
  };
  EXPECT_TRUE(judged(DatedHistoryFile(day, RecordLayout::k1993), RecordLayout::k1993));
  EXPECT_TRUE(judged(DatedHistoryFile(day, RecordLayout::k120), RecordLayout::k120));
  // Undated days, as the tests' own files are.
  EXPECT_FALSE(judged(HistoryFile(day), RecordLayout::k1993));
  EXPECT_FALSE(judged(History120File(day), RecordLayout::k120));
  struct Case {
    const char* date;
    bool well_formed;
  };
  for (const Case& c : {Case{"11/14/23", true}, Case{"01-31-99", true}, Case{"13/14/23", false},
                        Case{"11/32/23", false}, Case{"11/14-23", false}, Case{"11/14/2", false},
                        Case{"1/14/23 ", false}}) {
    std::string bytes = DatedHistoryFile(day, RecordLayout::k1993);
    bytes[0] = static_cast<char>(std::strlen(c.date));
    bytes.replace(1, std::strlen(c.date), c.date);
    EXPECT_EQ(judged(bytes, RecordLayout::k1993), c.well_formed) << c.date;
  }
  for (int32_t count : {-1, 1 << 28}) {
    std::string bytes = DatedHistoryFile({{38, 3, count, 1, 12, 9}}, RecordLayout::k120);
    EXPECT_FALSE(judged(bytes, RecordLayout::k120)) << count;
  }
}

}  // namespace
