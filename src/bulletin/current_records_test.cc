// End-to-end runs of the real program over the record files of BBS versions
// 1.20 and later: the bulletins are those of the early records that say the
// same, newest first as the early file holds them, less the invisible
// callers; the layout is the one RORORIDO_RECORDS asks for, or the one the
// files' sizes fit. A run that goes well says nothing on standard error.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <regex>
#include <set>

#include "bulletin/records_choice.h"
#include "testing/bbs_fixture.h"

namespace {

// Seconds since 1970 of a time of day on day `day` after 1 January 1970.
constexpr int32_t At(int32_t day, int32_t h, int32_t m, int32_t s = 0) {
  return day * 86400 + h * 3600 + m * 60 + s;
}
constexpr int32_t kNov14 = 19675;  // 14 November 2023

// In file order, as the BBS appends them: the latest caller last.
const std::vector<LastOn120> kCallers = {
    {5, "Pixel Pirate", "Hibbing, MN", 28800, At(-1, 18, 12), 1, 0},  // before 1970
    {563, "Buck Larrabee", "Ashland, WI", 300, At(kNov14 - 1, 1, 5), 255, 0},
    {12, "Sysop", "Local", 0, At(kNov14 - 1, 12, 0), 0, 0},
    {977, "Ingrid Halvorsen", "Two Harbors, MN", 9600, At(kNov14 - 1, 23, 0), 2, 0},
    {1042, "The Gray Modem", "Superior, WI", 2400, At(kNov14, 0, 0, 59), 0, 0},
    {1186, "Ozzie Bramble", "Thunder Bay, ON", 14400, At(kNov14, 0, 0), 1, 0},
    {1187, "Marla Quickfoot", "Duluth, MN", 33600, At(kNov14, 23, 59, 59), 0, 0},
};

// Yesterday, then today: calls, new users, posts, feedback, uploads, downloads.
const std::vector<HistoryRecord> kDays = {{77, 7, 77, 7, 77, 7}, {38, 3, 7, 1, 12, 9}};

constexpr char kCurrentNote[] =
    "rororido: LASTON.DAT and HISTORY.DAT read as the 128- and 132-byte records of BBS versions "
    "1.20 and later, by LASTON.DAT's size\n";
constexpr char kForcedNote[] =
    "rororido: LASTON.DAT and HISTORY.DAT read as the 128- and 132-byte records of BBS versions "
    "1.20 and later, as RORORIDO_RECORDS=1.20 asks\n";

// The early record that says what a 1.20 record says: the time by the C
// library's own UTC clock; the speed must fit the early field's five
// characters.
LastOnRecord Early(const LastOn120& r) {
  time_t t = r.logon;
  tm parts;
  gmtime_r(&t, &parts);
  char clock[8];
  strftime(clock, sizeof clock, "%H:%M", &parts);
  std::string speed = r.speed == 0 ? "Local" : std::to_string(r.speed);
  EXPECT_LE(speed.size(), 5u) << speed;
  return {r.number, r.name, r.city, speed, clock, static_cast<uint8_t>(r.new_user ? 1 : 0)};
}

// The visible callers as an early LASTON.DAT holds them: newest first.
std::vector<LastOnRecord> EarlyVisible(const std::vector<LastOn120>& callers) {
  std::vector<LastOnRecord> early;
  for (auto r = callers.rbegin(); r != callers.rend(); ++r)
    if (!r->invisible) early.push_back(Early(*r));
  return early;
}

struct Files {
  std::string laston, history;
};

Files CurrentFiles(const std::vector<LastOn120>& callers, const std::vector<HistoryRecord>& days) {
  return {LastOn120File(callers), History120File(days)};
}
Files EarlyFiles(const std::vector<LastOnRecord>& callers, const std::vector<HistoryRecord>& days) {
  return {LastOnFile(callers), HistoryFile(days)};
}

struct Outcome {
  BinaryRun run;
  Bulletins bulletins;
  std::vector<std::string> misc;  // the bulletins' folder afterwards
};

// The real program in a fresh folder over these BBS files, with the mail
// file of the test BBS and old bulletins in place.
Outcome RunOver(const Files& files, int caller_count, std::vector<std::string> env = {},
                Settings settings = TestSettings()) {
  ScratchDir dir;
  TestBbs bbs;
  bbs.settings = settings;
  bbs.settings.CallerCount = std::to_string(caller_count);
  bbs.Write();
  WriteOldBulletins();
  WriteFileBytes("DATA/LASTON.DAT", files.laston);
  WriteFileBytes("DATA/HISTORY.DAT", files.history);
  Outcome o;
  o.run = RunBinary({.env = std::move(env)});
  o.bulletins = ReadBulletins();
  o.misc = ListDir(dir / "MISC");
  return o;
}

int LastIndex(size_t records) { return static_cast<int>(records) - 1; }

const Bulletins kOldBulletins{"old plain\r\n", "old ansi\r\n", "old avatar\r\n"};

// The first caller row of each bulletin, ended by its CR LF: after "@7" and
// the 480-byte frame, the 878-byte ANSI frame and its line end, the
// 305-byte Avatar frame and its line end.
Bulletins FirstRows(const Bulletins& b) {
  auto row = [](const std::string& file, size_t start) {
    if (file.size() <= start) return std::string("(no row)");
    return file.substr(start, file.find("\r\n", start) + 2 - start);
  };
  return {row(b.asc, 2 + 480), row(b.ans, 878 + 2), row(b.avt, 305 + 2)};
}

TEST(CurrentRecordsTest, BulletinsAreThoseOfTheEarlyRecordsThatSayTheSame) {
  Settings mail = TestSettings();
  mail.MailerDir = "MAILER";
  Settings quiet = TestSettings();
  quiet.ShowStats = "N";
  quiet.AllowAbort = "n";
  quiet.PauseAtEnd = "N";
  struct Case {
    const char* name;
    Settings settings;
    int caller_count;
  };
  const Case cases[] = {
      {"defaults, every record", TestSettings(), LastIndex(kCallers.size())},
      {"mail lines", mail, LastIndex(kCallers.size())},
      {"no stats, no abort, no pause, three rows", quiet, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome current = RunOver(CurrentFiles(kCallers, kDays), c.caller_count, {}, c.settings);
    Outcome early = RunOver(EarlyFiles(EarlyVisible(kCallers), kDays), c.caller_count, {}, c.settings);
    EXPECT_EQ(current.run.exit_code, 0) << current.run.err;
    EXPECT_EQ(early.run.exit_code, 0) << early.run.err;
    EXPECT_EQ(current.bulletins, early.bulletins);
    EXPECT_NE(current.bulletins, kOldBulletins);
    EXPECT_EQ(current.run.out, early.run.out);  // the progress screen
    EXPECT_EQ(current.run.err, "");
    EXPECT_EQ(early.run.err, "");
    EXPECT_EQ(current.misc, early.misc);
  }

  // The bytes that matter, spelled out: a second before midnight, midnight,
  // a local logon, a four-character speed, new marks from any byte but 0.
  Outcome o = RunOver(CurrentFiles(kCallers, kDays), LastIndex(kCallers.size()));
  EXPECT_NE(o.bulletins.asc.find(
                "   *          5   18:12   Pixel Pirate            Hibbing, MN            28800\r\n"
                "   *        563   01:05   Buck Larrabee           Ashland, WI            300\r\n"
                "              12   12:00   Sysop                   Local                  Local\r\n"
                "   *        977   23:00   Ingrid Halvorsen        Two Harbors, MN         9600\r\n"
                "           1042   00:00   The Gray Modem          Superior, WI            2400\r\n"
                "   *       1186   00:00   Ozzie Bramble           Thunder Bay, ON        14400\r\n"
                "           1187   23:59   Marla Quickfoot         Duluth, MN             33600\r\n"
                "\r\n\r\n"
                "    Calls:  38  New Users:  3  Posts:  7  U/led: 12  D/led:  9  Feedback:  1\r\n"),
            std::string::npos)
      << o.bulletins.asc;
  EXPECT_NE(o.bulletins.ans.find("|12   *       |141186|10   00:00   |11Ozzie Bramble           "
                                 "|09Thunder Bay, ON        |1314400\r\n"),
            std::string::npos);
}

TEST(CurrentRecordsTest, SpeedsOfSixDigitsOrBelowZeroAreTheirDecimalNumbers) {
  struct Case {
    int32_t speed;
    const char* asc;
    const char* colour;  // .ANS and .AVT
  };
  // 42 gets six spaces after the eight of the new mark; a speed of four
  // characters two spaces after the place, any other one.
  const Case cases[] = {
      {115200, "              42   21:30   Modem Max               Fast Town              115200",
       "              |1442|10   21:30   |11Modem Max               |09Fast Town              "
       "|13115200"},
      {2147483647,
       "              42   21:30   Modem Max               Fast Town              2147483647",
       "              |1442|10   21:30   |11Modem Max               |09Fast Town              "
       "|132147483647"},
      {-1, "              42   21:30   Modem Max               Fast Town              -1",
       "              |1442|10   21:30   |11Modem Max               |09Fast Town              |13-1"},
      {-300, "              42   21:30   Modem Max               Fast Town               -300",
       "              |1442|10   21:30   |11Modem Max               |09Fast Town               "
       "|13-300"},
      {-2400, "              42   21:30   Modem Max               Fast Town              -2400",
       "              |1442|10   21:30   |11Modem Max               |09Fast Town              "
       "|13-2400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Outcome o = RunOver(
        CurrentFiles({{42, "Modem Max", "Fast Town", c.speed, At(kNov14, 21, 30), 0, 0}}, kDays), 0);
    EXPECT_EQ(o.run.exit_code, 0) << o.run.err;
    Bulletins rows = FirstRows(o.bulletins);
    EXPECT_EQ(rows.asc, std::string(c.asc) + "\r\n");
    EXPECT_EQ(rows.ans, std::string(c.colour) + "\r\n");
    EXPECT_EQ(rows.avt, std::string(c.colour) + "\r\n");
  }
}

TEST(CurrentRecordsTest, TheHostsTimeZoneChangesNothing) {
  const Files files = CurrentFiles(kCallers, kDays);
  const int k = LastIndex(kCallers.size());
  Outcome utc = RunOver(files, k, {"TZ=UTC0"});
  ASSERT_EQ(utc.run.exit_code, 0) << utc.run.err;
  EXPECT_NE(utc.bulletins.asc.find("   23:59   Marla"), std::string::npos);
  for (const char* tz : {"TZ=EST5EDT", "TZ=IST-5:30", "TZ=NZST-12NZDT", "TZ=America/Los_Angeles",
                         "TZ=Asia/Kathmandu", "TZ"}) {
    SCOPED_TRACE(tz);
    Outcome o = RunOver(files, k, {tz});
    EXPECT_EQ(o.run.exit_code, 0) << o.run.err;
    EXPECT_EQ(o.bulletins, utc.bulletins);
  }
}

// Invisible callers are passed over and do not count: the rows fill up
// from earlier records, so that a short list never gives one away.
TEST(CurrentRecordsTest, InvisibleCallersAreLeftOutAndTheOthersKeepTheirOrder) {
  const int k = LastIndex(kCallers.size());
  struct Case {
    const char* name;
    std::set<int> invisible;  // record indexes, 0 the oldest
  };
  const Case cases[] = {
      {"record 0, the oldest caller", {0}},
      {"the middle", {3}},
      {"the last record, the latest caller", {k}},
      {"the first, a middle one and the last", {0, 2, k}},
      {"all but one", {0, 1, 2, 4, 5, 6}},
      {"all of them", {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    std::vector<LastOn120> callers = kCallers;
    for (int i : c.invisible) callers[static_cast<size_t>(i)].invisible = i % 2 ? 1 : 255;
    std::vector<LastOnRecord> visible = EarlyVisible(callers);
    for (int caller_count : {0, 2, k, k + 5}) {
      SCOPED_TRACE(std::string(c.name) + ", CallerCount " + std::to_string(caller_count));
      Outcome current = RunOver(CurrentFiles(callers, kDays), caller_count);
      EXPECT_EQ(current.run.exit_code, 0) << current.run.err;
      EXPECT_EQ(current.run.err, "");
      for (int i : c.invisible)
        EXPECT_EQ(current.bulletins.asc.find(kCallers[static_cast<size_t>(i)].name),
                  std::string::npos);
      if (visible.empty()) {
        // No row: the frame is followed by the empty lines after the rows.
        EXPECT_EQ(FirstRows(current.bulletins), (Bulletins{"\r\n", "\r\n", "\r\n"}));
        continue;
      }
      int shown = std::min(caller_count, LastIndex(visible.size()));
      Outcome early = RunOver(EarlyFiles(visible, kDays), shown);
      EXPECT_EQ(current.bulletins, early.bulletins);
    }
  }
}

TEST(CurrentRecordsTest, SizesThatFitBothLayoutsAreToldApartByTheRecords) {
  // 2944 bytes are 32 early records and 23 current ones; 1980 bytes are 44
  // early days and 15 current ones.
  std::vector<LastOnRecord> early_callers;
  for (int i = 0; i < 32; ++i)
    early_callers.push_back({1000 + i, "Caller " + std::to_string(i), "Town", "2400", "10:00 pm", 0});
  std::vector<HistoryRecord> early_days(44, {1, 2, 3, 4, 5, 6});
  // Sixteen earlier callers, then those of kCallers, the newest seven.
  std::vector<LastOn120> current_callers;
  for (size_t i = 0; i < 16; ++i) current_callers.push_back(kCallers[(i + 3) % 7]);
  current_callers.insert(current_callers.end(), kCallers.begin(), kCallers.end());
  std::vector<HistoryRecord> current_days(15, kDays[0]);
  current_days.back() = kDays[1];

  const Files early = EarlyFiles(early_callers, early_days);
  const Files current = CurrentFiles(current_callers, current_days);
  ASSERT_EQ(early.laston.size(), 2944u);
  ASSERT_EQ(current.laston.size(), 2944u);
  ASSERT_EQ(early.history.size(), 1980u);
  ASSERT_EQ(current.history.size(), 1980u);

  struct Case {
    const Files* files;
    const char* value;  // of RORORIDO_RECORDS that reads the same
  };
  for (const Case& c : {Case{&early, "1993"}, Case{&current, "1.20"}}) {
    SCOPED_TRACE(c.value);
    Outcome automatic = RunOver(*c.files, 6);
    Outcome forced = RunOver(*c.files, 6, {std::string("RORORIDO_RECORDS=") + c.value});
    EXPECT_EQ(automatic.run.exit_code, 0) << automatic.run.err;
    EXPECT_EQ(automatic.run.err, "");
    EXPECT_EQ(automatic.bulletins, forced.bulletins);
    EXPECT_EQ(automatic.run.out, forced.run.out);
  }
  // The current records give the bulletins of the early ones that say the
  // same, and the early ones theirs.
  Outcome expected = RunOver(EarlyFiles(EarlyVisible(kCallers), kDays), 6);
  EXPECT_EQ(RunOver(current, 6).bulletins, expected.bulletins);
  EXPECT_EQ(FirstRows(RunOver(early, 6).bulletins).asc,
            "           1006   10:00 pm   Caller 6                Town                    2400\r\n");
}

TEST(CurrentRecordsTest, ACurrentLastOnBesideAHistoryThatFitsBothDecides) {
  std::vector<LastOn120> callers(kCallers);
  callers.push_back({1, "Ten", "Nine", 1200, 0, 0, 0});
  callers.push_back({2, "Eleven", "Ten", 1200, 0, 0, 0});
  callers.push_back({3, "Twelve", "Eleven", 1200, 0, 0, 0});
  std::vector<HistoryRecord> days(15, kDays[0]);
  days.back() = kDays[1];
  const Files files = CurrentFiles(callers, days);
  ASSERT_EQ(files.laston.size(), 1280u);
  ASSERT_EQ(files.history.size(), 1980u);
  Outcome expected = RunOver(EarlyFiles(EarlyVisible(callers), kDays), 9);
  struct Case {
    std::vector<std::string> env;
    const char* note;  // with a failure
  };
  const Case cases[] = {{{}, kCurrentNote},
                        {{"RORORIDO_RECORDS="}, kCurrentNote},
                        {{"RORORIDO_RECORDS=auto"}, kCurrentNote},
                        {{"RORORIDO_RECORDS=1.20"}, kForcedNote}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.empty() ? "unset" : c.env[0]);
    Outcome o = RunOver(files, 9, c.env);
    EXPECT_EQ(o.run.exit_code, 0) << o.run.err;
    EXPECT_EQ(o.bulletins, expected.bulletins);
    EXPECT_EQ(o.run.err, "");
    // Which layout was read is told when the run fails.
    Outcome failed = RunOver(files, -1, c.env);
    EXPECT_EQ(failed.run.exit_code, 100);
    EXPECT_TRUE(failed.run.err.starts_with(c.note)) << failed.run.err;
  }
}

TEST(CurrentRecordsTest, AskingForTheOtherLayoutReadsPastTheEndAsBefore) {
  struct Case {
    const char* name;
    Files files;
    const char* value;
    const char* err;  // the reason on standard error, after the scratch folder
  };
  const Case cases[] = {
      // 1320 bytes are not a whole number of 45-byte days.
      {"current records as early ones",
       CurrentFiles(kCallers, std::vector<HistoryRecord>(10, kDays[1])), "1993",
       "/DATA/HISTORY.DAT holds 29 records and 15 bytes left over (a record is 45 bytes); "
       "today's statistics ask for its last record, record 29, the 30th\n"},
      // 90 bytes are less than one 132-byte day.
      {"early records as current ones", EarlyFiles(EarlyVisible(kCallers), kDays), "1.20",
       "/DATA/HISTORY.DAT holds 0 records and 90 bytes left over (a record is 132 bytes); "
       "today's statistics ask for its last record, record 0, the 1st\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = RunOver(c.files, 6, {std::string("RORORIDO_RECORDS=") + c.value});
    EXPECT_EQ(o.run.exit_code, 100);
    EXPECT_TRUE(std::regex_match(o.run.out, std::regex("Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
        << o.run.out;
    EXPECT_NE(o.run.err.find(c.err), std::string::npos)
        << o.run.err;
    EXPECT_EQ(o.bulletins, kOldBulletins);
  }
}

TEST(CurrentRecordsTest, RecordReadsKeepTheirRules) {
  const Files files = CurrentFiles(kCallers, kDays);
  const int k = LastIndex(kCallers.size());
  const std::string tail(50, '\x1A');
  struct Case {
    const char* name;
    Files files;
    int caller_count;
    std::vector<std::string> env;
    int code;
    const char* failing;  // in the reason on standard error
  };
  const Case cases[] = {
      {"CallerCount beyond the records", files, k + 1, {}, 0, ""},
      {"CallerCount 32767", files, 32767, {}, 0, ""},
      {"negative CallerCount", files, -1, {}, 100,
       "/DATA/LASTON.DAT holds 7 records; CallerCount -1 asks for no caller at all; 0 asks for "
       "the newest one\n"},
      {"CallerCount 65535 is -1", files, 65535, {}, 100,
       "/DATA/LASTON.DAT holds 7 records; CallerCount -1 asks for no caller at all; 0 asks for "
       "the newest one\n"},
      {"negative CallerCount, no caller", {"", files.history}, -32768, {}, 100,
       "/DATA/LASTON.DAT is empty; CallerCount -32768 asks for no caller at all; 0 asks for "
       "the newest one\n"},
      // The partial last record is the newest caller, whatever CallerCount.
      {"the partial last record",
       {files.laston + tail, files.history}, k + 1, {"RORORIDO_RECORDS=1.20"}, 100,
       "/DATA/LASTON.DAT holds 7 records and 50 bytes left over (a record is 128 bytes); "
       "CallerCount 7 asks for the newest 8 callers, and so for record 7, the 8th\n"},
      {"whole records before a partial one",
       {files.laston + tail, files.history}, 0, {"RORORIDO_RECORDS=1.20"}, 100,
       "/DATA/LASTON.DAT holds 7 records and 50 bytes left over (a record is 128 bytes); "
       "CallerCount 0 asks for the newest caller, and so for record 7, the 8th\n"},
      {"a partial only record",
       {tail, files.history}, 6, {"RORORIDO_RECORDS=1.20"}, 100,
       "/DATA/LASTON.DAT holds 0 records and 50 bytes left over (a record is 128 bytes); "
       "CallerCount 6 asks for the newest 7 callers, and so for record 0, the 1st\n"},
      {"an empty HISTORY.DAT", {files.laston, ""}, k, {}, 100,
       "/DATA/HISTORY.DAT is empty; today's statistics ask for its last record, and there is "
       "none\n"},
      {"a partial last day",
       {files.laston, files.history + std::string(131, '\0')}, k, {}, 100,
       "/DATA/HISTORY.DAT holds 2 records and 131 bytes left over (a record is 132 bytes); "
       "today's statistics ask for its last record, record 2, the 3rd\n"},
  };
  const Outcome whole = RunOver(files, k);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = RunOver(c.files, c.caller_count, c.env);
    EXPECT_EQ(o.run.exit_code, c.code) << o.run.err;
    if (c.code == 0) {
      EXPECT_EQ(o.bulletins, whole.bulletins);
      EXPECT_EQ(o.run.err, "");
      continue;
    }
    EXPECT_EQ(o.bulletins, kOldBulletins);
    EXPECT_EQ(o.misc, (std::vector<std::string>{"LOGON1.ANS", "LOGON1.ASC", "LOGON1.AVT"}));
    EXPECT_NE(o.run.err.find(c.failing), std::string::npos) << o.run.err;
    EXPECT_TRUE(o.run.err.starts_with("rororido: LASTON.DAT and HISTORY.DAT read as the 128-"))
        << o.run.err;
  }
  for (const char* missing : {"DATA/LASTON.DAT", "DATA/HISTORY.DAT"}) {
    SCOPED_TRACE(missing);
    ScratchDir dir;
    TestBbs bbs;
    bbs.Write();
    WriteOldBulletins();
    WriteFileBytes("DATA/LASTON.DAT", files.laston);
    WriteFileBytes("DATA/HISTORY.DAT", files.history);
    ::unlink(missing);
    BinaryRun run = RunBinary({.env = {"RORORIDO_RECORDS=1.20"}});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(ReadBulletins(), kOldBulletins);
  }
}

// Where neither file tells its layout (an empty LASTON.DAT beside a
// HISTORY.DAT that fits both whose days are not dated, say), both are read
// as the early records and the run says so, naming the variable, however
// it ends. A read past the end names the layouts where they are not the
// early ones by their sizes.
TEST(CurrentRecordsTest, WhereNeitherFileTellsItsLayoutTheRunNamesTheVariable) {
  constexpr char kHint[] =
      "rororido: LASTON.DAT and HISTORY.DAT read as the 92- and 45-byte records of early BBS "
      "versions, as their sizes fit both layouts; a BBS of version 1.20 or later should set "
      "RORORIDO_RECORDS=1.20\n";
  constexpr char kByContent[] =
      "rororido: LASTON.DAT and HISTORY.DAT read as the early 92- and 45-byte records, by "
      "LASTON.DAT's content\n";
  constexpr char kAsked[] =
      "rororido: LASTON.DAT and HISTORY.DAT read as the early 92- and 45-byte records, as "
      "RORORIDO_RECORDS=1993 asks\n";
  const std::string both_days = History120File(std::vector<HistoryRecord>(15, kDays[1]));
  const std::string early_days = HistoryFile(kDays);
  std::vector<LastOnRecord> early_callers(32, Early(kCallers[0]));
  const std::string both_callers = LastOnFile(early_callers);
  ASSERT_EQ(both_days.size(), 1980u);
  ASSERT_EQ(both_callers.size(), 2944u);
  struct Case {
    const char* name;
    Files files;
    int caller_count;
    std::vector<std::string> env;
    int code;
    const char* detail;  // the last line, after the scratch folder
    const char* note;    // the line before it, or none
  };
  const Case cases[] = {
      {"an empty LASTON.DAT, unset", {"", both_days}, 6, {}, 100, "/DATA/LASTON.DAT is empty; "
       "CallerCount 6 asks for record 6, the 7th\n", kHint},
      {"empty", {"", both_days}, 0, {"RORORIDO_RECORDS="}, 100, "/DATA/LASTON.DAT is empty; "
       "CallerCount 0 asks for record 0, the 1st\n", kHint},
      {"auto", {"", both_days}, 6, {"RORORIDO_RECORDS=auto"}, 100, "/DATA/LASTON.DAT is empty; "
       "CallerCount 6 asks for record 6, the 7th\n", kHint},
      {"a negative CallerCount", {"", both_days}, -1, {}, 100, "/DATA/LASTON.DAT is empty; "
       "CallerCount -1 asks for record -1, but the first record is record 0\n", kHint},
      {"32 early callers, which their records tell", {both_callers, both_days}, 40, {}, 100,
       "/DATA/LASTON.DAT holds 32 records; CallerCount 40 asks for record 40, the 41st\n",
       kByContent},
      {"early records asked for", {"", both_days}, 6, {"RORORIDO_RECORDS=1993"}, 100,
       "/DATA/LASTON.DAT is empty; CallerCount 6 asks for record 6, the 7th\n", kAsked},
      {"a HISTORY.DAT that fits only the early layout", {"", early_days}, 6, {}, 100,
       "/DATA/LASTON.DAT is empty; CallerCount 6 asks for record 6, the 7th\n", nullptr},
      {"a partial early caller", {both_callers + "x", both_days}, 32, {}, 100,
       "/DATA/LASTON.DAT holds 32 records and 1 byte left over (a record is 92 bytes); "
       "CallerCount 32 asks for record 32, the 33rd\n", kByContent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = RunOver(c.files, c.caller_count, c.env);
    EXPECT_EQ(o.run.exit_code, c.code);
    EXPECT_EQ(o.bulletins, kOldBulletins);
    EXPECT_TRUE(o.run.err.ends_with(c.detail)) << o.run.err;
    size_t lines = static_cast<size_t>(std::count(o.run.err.begin(), o.run.err.end(), '\n'));
    EXPECT_EQ(lines, c.note ? 2u : 1u) << o.run.err;
    if (c.note) {
      EXPECT_TRUE(o.run.err.starts_with(c.note)) << o.run.err;
    }
  }
  // A run that goes well says it too: one line, and the bulletins of the
  // early records.
  const Files undated = {both_callers, both_days};
  std::vector<LastOnRecord> odd(32, Early(kCallers[0]));
  for (LastOnRecord& r : odd) r.time = "18h12";  // no time the BBS writes
  const Files neither = {LastOnFile(odd), both_days};
  Outcome told = RunOver(undated, 6);
  EXPECT_EQ(told.run.exit_code, 0) << told.run.err;
  EXPECT_EQ(told.run.err, "");
  Outcome untold = RunOver(neither, 6);
  EXPECT_EQ(untold.run.exit_code, 0) << untold.run.err;
  EXPECT_EQ(untold.run.err, kHint);
  EXPECT_EQ(untold.bulletins, RunOver(neither, 6, {"RORORIDO_RECORDS=1993"}).bulletins);
}

// The line that names the layouts stands before a read past the end of
// LASTON.DAT or HISTORY.DAT, which it explains, and before nothing else: a
// full disk, a bad number, a short mail file.
TEST(CurrentRecordsTest, TheLayoutsLineStandsOnlyBeforeAReadPastTheirEnd) {
  const Files files = CurrentFiles(kCallers, kDays);
  Settings bad_number = TestSettings();
  bad_number.CallerCount = "6x";
  Settings mail = TestSettings();
  mail.MailerDir = "MAILER";
  struct Case {
    const char* what;
    Settings settings;
    int caller_count;
    long file_size_limit;
    int code;
    bool layouts;
  };
  const Case cases[] = {
      {"a read past the end", TestSettings(), -1, -1, 100, true},
      {"a bad number on line 11", bad_number, 6, -1, 106, false},
      {"a file-size limit", TestSettings(), 6, 100, 101, false},
      {"a mail file of one record", mail, 6, -1, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    TestBbs bbs;
    bbs.settings = c.settings;
    if (c.settings.CallerCount == TestSettings().CallerCount)
      bbs.settings.CallerCount = std::to_string(c.caller_count);
    bbs.mail.resize(1);
    bbs.Write();
    WriteFileBytes("DATA/LASTON.DAT", files.laston);
    WriteFileBytes("DATA/HISTORY.DAT", files.history);
    BinaryRun run = RunBinary({.file_size_limit = c.file_size_limit});
    EXPECT_EQ(run.exit_code, c.code) << run.err;
    size_t lines = static_cast<size_t>(std::count(run.err.begin(), run.err.end(), '\n'));
    EXPECT_EQ(lines, c.layouts ? 2u : 1u) << run.err;
    EXPECT_EQ(run.err.starts_with("rororido: LASTON.DAT and HISTORY.DAT read as the 128-"), c.layouts)
        << run.err;
  }
}

TEST(CurrentRecordsTest, StatisticsTakeTheSignedCountersWithTheirRanges) {
  struct Case {
    HistoryRecord today;  // calls, new users, posts, feedback, uploads, downloads
    const char* asc;
    const char* avt;
  };
  const Case cases[] = {
      {{999, 99, 0, 10, 42, 9},
       "    Calls: 999  New Users: 99  Posts:  0  U/led: 42  D/led:  9  Feedback: 10",
       "    |12Calls: |15999  |12New Users: |1599  |12Posts:  |150  |12U/ed: |1542"
       "  |12D/led:  |159  |12Feedback: |1510"},
      // Negative counts, and counts that only their low 16 bits would put
      // in a range, are left out.
      {{-1, -99, 65536, 65545, -2147483647 - 1, 2147483647}, "", ""},
      {{65537, 3, -5, 1, 100, 7}, "  New Users:  3  D/led:  7  Feedback:  1",
       "  |12New Users:  |153  |12D/led:  |157  |12Feedback:  |151"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asc);
    Outcome o = RunOver(CurrentFiles(kCallers, {kDays[0], c.today}), 0);
    EXPECT_EQ(o.run.exit_code, 0) << o.run.err;
    EXPECT_TRUE(o.bulletins.asc.ends_with("33600\r\n\r\n\r\n" + std::string(c.asc) + "\r\n\r\n\r\n@9\r\n"))
        << o.bulletins.asc;
    EXPECT_TRUE(o.bulletins.avt.ends_with("|1333600\r\n\r\n" + std::string(c.avt) + "\r\n\r\n@9\r\n"))
        << o.bulletins.avt;
  }
}

TEST(RecordsChoiceTest, ValuesOfTheVariable) {
  using enum RecordsChoice;
  struct Case {
    const char* value;
    std::optional<RecordsChoice> choice;
  };
  const Case cases[] = {
      {"", kAuto},           {"auto", kAuto},         {"1993", k1993},        {"1.20", k120},
      {"AUTO", std::nullopt}, {" auto", std::nullopt}, {"1993 ", std::nullopt}, {"1.2", std::nullopt},
      {"120", std::nullopt},  {"1.20.1", std::nullopt}, {"1,20", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRecordsChoice(c.value), c.choice) << c.value;
}

TEST(RecordsChoiceTest, AnyOtherValueEndsTheRunBeforeAnyFileIsOpened) {
  const char* values[] = {"1.2", "AUTO", "1993 ", "120", "early\x01"};
  const char* reasons[] = {
      "rororido: RORORIDO_RECORDS: \"1.2\" is not one of 1993, 1.20, auto\n",
      "rororido: RORORIDO_RECORDS: \"AUTO\" is not one of 1993, 1.20, auto\n",
      "rororido: RORORIDO_RECORDS: \"1993 \" is not one of 1993, 1.20, auto\n",
      "rororido: RORORIDO_RECORDS: \"120\" is not one of 1993, 1.20, auto\n",
      "rororido: RORORIDO_RECORDS: \"early\\x01\" is not one of 1993, 1.20, auto\n",
  };
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(values[i]);
    std::string setting = std::string("RORORIDO_RECORDS=") + values[i];
    {
      ScratchDir dir;
      TestBbs bbs;
      bbs.Write();
      WriteOldBulletins();
      BinaryRun run = RunBinary({.env = {setting}});
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, reasons[i]);
      EXPECT_EQ(ReadBulletins(), kOldBulletins);
      EXPECT_EQ(ListDir(dir / "MISC"),
                (std::vector<std::string>{"LOGON1.ANS", "LOGON1.ASC", "LOGON1.AVT"}));
    }
    {
      // Before the settings file is even looked for: no missing-settings
      // screen, and a settings file that is a folder gives no reason of its own.
      ScratchDir dir;
      BinaryRun run = RunBinary({.env = {setting}});
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, reasons[i]);
      ::mkdir("RORORIDO.CFG", 0777);
      run = RunBinary({.env = {setting}});
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.err, reasons[i]);
    }
  }
}

TEST(RecordsChoiceTest, TheEditorAndTheConverterDoNotReadIt) {
  struct Case {
    const char* command;
    const char* keys;
  };
  const Case cases[] = {{"/C", "Q"}, {"/c", "q"}, {"/U", "n"}, {"/u", "YDATA\r"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    BinaryRun without, with;
    std::string cfg_without, cfg_with;
    for (BinaryRun* run : {&without, &with}) {
      ScratchDir dir;
      TestBbs bbs;
      bbs.Write();
      std::vector<std::string> env;
      if (run == &with) env.push_back("RORORIDO_RECORDS=bad");
      *run = RunBinary({.args = {c.command}, .input = c.keys, .env = env});
      (run == &with ? cfg_with : cfg_without) = ReadFileBytes("RORORIDO.CFG");
    }
    EXPECT_EQ(with.exit_code, without.exit_code);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
    EXPECT_EQ(with.err, "");
    EXPECT_EQ(cfg_with, cfg_without);
  }
}

}  // namespace
