// The sysop's choices of rows (RORORIDO.OPT), end to end with the real
// program: each is judged against a run without the file over the
// LASTON.DAT that says what the choice makes of the rows, byte for byte,
// in both layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "settings/options_file.h"
#include "testing/bbs_fixture.h"

namespace {

// Seconds since 1970 of a time of 14 November 2023.
constexpr int32_t At(int h, int m) { return 19675 * 86400 + h * 3600 + m * 60; }

// A caller of the day as both layouts can hold it: a five-character or
// "Local" speed, a time the early layout writes as "hh:mm".
struct Call {
  int32_t number;
  const char* name;
  int32_t user_id;
  int32_t speed;  // 0: Local
  int h, m;
  uint8_t new_user = 0;
  uint8_t invisible = 0;
};

std::string Clock(int h, int m) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", h, m);
  return text;
}

// Oldest first, as a current BBS appends them.
std::string CurrentFile(const std::vector<Call>& calls) {
  std::vector<LastOn120> records;
  for (const Call& c : calls)
    records.push_back({c.number, c.name, "Duluth, MN", c.speed, At(c.h, c.m), c.new_user, c.invisible, 1,
                       c.user_id, 0});
  return LastOn120File(records);
}

// Newest first, as the early BBS holds them; no early record is invisible.
std::string EarlyFile(const std::vector<Call>& calls) {
  std::vector<LastOnRecord> records;
  for (auto c = calls.rbegin(); c != calls.rend(); ++c)
    records.push_back({c->number, c->name, "Duluth, MN", c->speed == 0 ? "Local" : std::to_string(c->speed),
                       Clock(c->h, c->m), c->new_user});
  return LastOnFile(records);
}

const std::vector<HistoryRecord> kDays = {{77, 7, 77, 7, 77, 7}, {38, 3, 7, 1, 12, 9}};

enum class Layout { kEarly, kCurrent };

struct Outcome {
  BinaryRun run;
  Bulletins bulletins;
};

// The real program in a fresh folder over these callers (oldest first),
// with RORORIDO.OPT holding `options` unless it is null.
Outcome RunOver(Layout layout, const std::vector<Call>& calls, int caller_count, const char* options) {
  ScratchDir dir;
  TestBbs bbs;
  bbs.settings.MailerDir = "MAILER";
  bbs.settings.CallerCount = std::to_string(caller_count);
  bbs.Write();
  WriteOldBulletins();
  ::unlink("RORORIDO.OPT");
  if (options) WriteFileBytes("RORORIDO.OPT", options);
  const bool current = layout == Layout::kCurrent;
  WriteFileBytes("DATA/LASTON.DAT", current ? CurrentFile(calls) : EarlyFile(calls));
  WriteFileBytes("DATA/HISTORY.DAT", current ? History120File(kDays) : HistoryFile(kDays));
  Outcome o;
  o.run = RunBinary({.env = {current ? "RORORIDO_RECORDS=1.20" : "RORORIDO_RECORDS=1993"}});
  o.bulletins = ReadBulletins();
  // Each run has its own folder.
  for (std::string* text : {&o.run.out, &o.run.err})
    for (size_t at; (at = text->find(dir.Path())) != std::string::npos;) text->replace(at, dir.Path().size(), "DIR");
  return o;
}

std::vector<Call> Without(std::vector<Call> calls, const std::function<bool(const Call&)>& gone) {
  std::erase_if(calls, gone);
  return calls;
}

const char* Name(Layout layout) { return layout == Layout::kEarly ? "early layout" : "1.20 layout"; }

// A day with the sysop's own calls among the callers'.
const std::vector<Call> kDay = {
    {5, "Pixel Pirate", 5, 28800, 6, 12, 1},   {12, "Sysop", 1, 0, 7, 0},
    {563, "Buck Larrabee", 9, 16800, 7, 44},   {12, "Sysop", 1, 0, 8, 5},
    {977, "Ingrid Halvorsen", 7, 14400, 9, 31}, {1042, "The Gray Modem", 3, 24000, 10, 47},
    {12, "SYSOP", 1, 0, 11, 2},               {1186, "Ozzie Bramble", 4, 14400, 11, 20, 1},
    {1187, "Marla Quickfoot", 2, 28800, 11, 52},
};

TEST(SysopChoicesTest, HiddenCallersAreAsIfTheFileDidNotHoldThem) {
  auto sysop = [](const Call& c) { return std::string_view(c.name) == "Sysop" || std::string_view(c.name) == "SYSOP"; };
  struct Case {
    const char* what;
    Layout layout;
    const char* options;
    int caller_count;
    std::function<bool(const Call&)> hidden;
    int oracle_count;  // CallerCount of the file without them
  };
  const Case cases[] = {
      {"the sysop, every record", Layout::kCurrent, "HideNames=sysop\r\n", 8, sysop, 8},
      // The newest six visible: older records take the sysop's places.
      {"the sysop, six rows", Layout::kCurrent, "HideNames=sysop\r\n", 5, sysop, 5},
      {"by user id", Layout::kCurrent, "HideUserIds=1\r\n", 5, sysop, 5},
      {"two names, blanks and case", Layout::kCurrent, "HideNames= sysop  ; marla quickfoot \r\n", 3,
       [&](const Call& c) { return sysop(c) || std::string_view(c.name) == "Marla Quickfoot"; }, 3},
      {"names and ids together", Layout::kCurrent, "HideNames=Pixel Pirate\nHideUserIds=1;9\n", 8,
       [&](const Call& c) { return sysop(c) || c.user_id == 5 || c.user_id == 9; }, 8},
      // Records K down to 0 less the sysop's, then records beyond K fill
      // the places, above K's row.
      {"the sysop, records beyond K fill", Layout::kEarly, "HideNames=sysop\r\n", 4, sysop, 4},
      // The file ends first: fewer rows, no error.
      {"the sysop, the file ends first", Layout::kEarly, "HideNames=sysop\r\n", 8, sysop, 5},
      {"no user ids in the early layout", Layout::kEarly, "HideUserIds=1\r\n", 8,
       [](const Call&) { return false; }, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.layout)) + ": " + c.what);
    Outcome chosen = RunOver(c.layout, kDay, c.caller_count, c.options);
    Outcome oracle = RunOver(c.layout, Without(kDay, c.hidden), c.oracle_count, nullptr);
    EXPECT_EQ(chosen.run.exit_code, 0) << chosen.run.err;
    EXPECT_EQ(chosen.run.err, oracle.run.err);
    EXPECT_EQ(chosen.bulletins, oracle.bulletins);
    EXPECT_EQ(chosen.bulletins.ans.find("Sysop") == std::string::npos,
              oracle.bulletins.ans.find("Sysop") == std::string::npos);
  }
}

// Record K must still be there, as without the choices.
TEST(SysopChoicesTest, AnEarlyCallerCountBeyondTheFileFailsAsWithoutTheFile) {
  Outcome chosen = RunOver(Layout::kEarly, kDay, 9, "HideNames=Sysop\r\nMergeRepeats=30\r\n");
  Outcome plain = RunOver(Layout::kEarly, kDay, 9, nullptr);
  EXPECT_EQ(plain.run.exit_code, 100);
  EXPECT_EQ(chosen.run.exit_code, 100);
  EXPECT_EQ(chosen.run.err, plain.run.err);
  EXPECT_EQ(chosen.run.out, plain.run.out);
  EXPECT_EQ(chosen.bulletins, plain.bulletins);
}

TEST(SysopChoicesTest, RepeatedCallsMakeOneRowWithinTheMinutes) {
  struct Case {
    const char* what;
    std::vector<Call> calls;
    const char* options;
    std::vector<Call> rows;  // as a file without the options would hold them
    bool early_too = true;
  };
  const Call ann1{7, "Ann", 7, 14400, 9, 0}, ann2{7, "Ann", 7, 14400, 9, 10};
  const Call bob{8, "Bob", 8, 28800, 9, 30};
  const Call ann3{7, "Ann", 7, 14400, 10, 0}, ann4{7, "Ann", 7, 14400, 10, 40};
  const Case cases[] = {
      {"10 minutes apart merge, 40 do not", {ann1, ann2, bob, ann3, ann4}, "MergeRepeats=30\r\n",
       {ann2, bob, ann3, ann4}},
      {"each row against the newest kept: t, t+10, t+50",
       {ann1, ann2, {7, "Ann", 7, 14400, 9, 50}}, "MergeRepeats=30\r\n",
       {ann2, {7, "Ann", 7, 14400, 9, 50}}},
      {"the new-user mark of any call stays", {{7, "Ann", 7, 14400, 9, 0, 1}, ann2}, "MergeRepeats=30\r\n",
       {{7, "Ann", 7, 14400, 9, 10, 1}}},
      {"exactly the minutes apart merge", {ann1, {7, "Ann", 7, 14400, 9, 30}}, "MergeRepeats=30\r\n",
       {{7, "Ann", 7, 14400, 9, 30}}},
      {"another caller between keeps both", {ann1, bob, ann2}, "MergeRepeats=30\r\n", {ann1, bob, ann2}},
      {"a hidden caller between: next to each other after hiding", {ann1, bob, ann2},
       "MergeRepeats=30\r\nHideNames=Bob\r\n", {ann2}},
      {"0 is off", {ann1, ann2}, "MergeRepeats=0\r\n", {ann1, ann2}},
      {"a day's most", {{7, "Ann", 7, 14400, 0, 5}, {7, "Ann", 7, 14400, 23, 55}}, "MergeRepeats=1440\r\n",
       {{7, "Ann", 7, 14400, 23, 55}}},
      // By user id in the 1.20 layout: a caller renamed since is the same.
      {"the same user id under another name", {ann1, {7, "Annie", 7, 14400, 9, 10}}, "MergeRepeats=30\r\n",
       {{7, "Annie", 7, 14400, 9, 10}}, false},
      {"the same name under another user id", {ann1, {7, "Ann", 70, 14400, 9, 10}}, "MergeRepeats=30\r\n",
       {ann1, {7, "Ann", 70, 14400, 9, 10}}, false},
  };
  for (const Case& c : cases) {
    for (Layout layout : {Layout::kEarly, Layout::kCurrent}) {
      if (layout == Layout::kEarly && !c.early_too) continue;
      SCOPED_TRACE(std::string(Name(layout)) + ": " + c.what);
      const int all = static_cast<int>(c.calls.size()) - 1;
      Outcome chosen = RunOver(layout, c.calls, all, c.options);
      Outcome oracle = RunOver(layout, c.rows, static_cast<int>(c.rows.size()) - 1, nullptr);
      EXPECT_EQ(chosen.run.exit_code, 0) << chosen.run.err;
      EXPECT_EQ(chosen.bulletins, oracle.bulletins);
    }
  }
}

// The early layout's times are of the day, as the BBS writes them: a
// caller's calls on both sides of midnight are minutes apart, and a time
// text that cannot be read never merges.
TEST(SysopChoicesTest, EarlyTimeTextsAsTheBbsWritesThem) {
  struct Case {
    const char* what;
    const char* older;
    const char* newer;
    bool merged;
  };
  const Case cases[] = {
      {"24-hour", "21:40", "22:05", true},
      {"am and pm", "11:50 pm", "12:10 am", true},
      {"noon", "11:55 am", "12:05 pm", true},
      {"seconds", "9:00:59", "9:30:59", true},
      {"31 minutes", "9:00", "9:31", false},
      {"an unreadable time", "9:00", "9:0x", false},
      {"the same unreadable time", "soon", "soon", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    TestBbs bbs;
    bbs.callers = {{7, "Ann", "Duluth, MN", "14400", c.newer, 0}, {7, "ann", "Duluth, MN", "14400", c.older, 1}};
    bbs.settings.CallerCount = "1";
    bbs.Write();
    WriteFileBytes("RORORIDO.OPT", "MergeRepeats=30\r\n");
    BinaryRun run = RunBinary({});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> rows = LinesFrom(ReadBulletins().asc, kAscFrameEnd);
    ASSERT_GE(rows.size(), 2u);
    if (c.merged) {
      EXPECT_EQ(rows[0], "   *          7   " + std::string(c.newer) + "   Ann" + std::string(19, ' ') + "  Duluth, MN" +
                             std::string(12, ' ') + " 14400");
      EXPECT_EQ(rows[1], "");
    } else {
      EXPECT_NE(rows[1], "");
    }
  }
}

// Each row's speed cell as its text shown would make it: one blank after
// the place, two before a four-character text, then the colour G.
std::string WithSpeeds(const std::string& bulletin, size_t start, std::string_view colour,
                       const std::function<std::string(const std::string&)>& shown) {
  std::string out = bulletin.substr(0, start);
  size_t at = start;
  for (size_t end; (end = bulletin.find("\r\n", at)) != std::string::npos && end > at; at = end + 2) {
    std::string row = bulletin.substr(at, end - at);
    const std::string old = row.substr(row.size() - 5);  // every speed of the day has five characters
    const size_t cell = row.size() - 5 - colour.size() - 1;
    const std::string to = shown(old);
    out += row.substr(0, cell) + (to.size() == 4 ? "  " : " ") + std::string(colour) + to + "\r\n";
  }
  return out + bulletin.substr(at);
}

TEST(SysopChoicesTest, SpeedTextIsShownInTheSpeedCell) {
  struct Case {
    const char* what;
    const char* options;
    std::function<std::string(const std::string&)> shown;
  };
  const Case cases[] = {
      {"every speed but Local", "SpeedText=Local=Local;*=Telnt\r\n",
       [](const std::string& s) { return s == "Local" ? s : std::string("Telnt"); }},
      {"cut to five", "SpeedText=*=Telnet\r\n", [](const std::string&) { return std::string("Telne"); }},
      {"named pairs first, then *", "SpeedText=*=Net;14400=Fast;Local=Here\r\n",
       [](const std::string& s) { return s == "14400" ? "Fast" : s == "Local" ? "Here" : "Net"; }},
      {"no * leaves the others", "SpeedText=28800=Quick\r\n",
       [](const std::string& s) { return s == "28800" ? std::string("Quick") : s; }},
      {"shown as nothing", "SpeedText=Local=\r\n",
       [](const std::string& s) { return s == "Local" ? std::string() : s; }},
  };
  for (const Case& c : cases) {
    for (Layout layout : {Layout::kEarly, Layout::kCurrent}) {
      SCOPED_TRACE(std::string(Name(layout)) + ": " + c.what);
      Outcome chosen = RunOver(layout, kDay, 8, c.options);
      Outcome plain = RunOver(layout, kDay, 8, nullptr);
      EXPECT_EQ(chosen.run.exit_code, 0) << chosen.run.err;
      EXPECT_EQ(chosen.bulletins.asc, WithSpeeds(plain.bulletins.asc, kAscFrameEnd, "", c.shown));
      EXPECT_EQ(chosen.bulletins.ans, WithSpeeds(plain.bulletins.ans, kAnsFrameEnd, "|13", c.shown));
      EXPECT_EQ(chosen.bulletins.avt, WithSpeeds(plain.bulletins.avt, kAvtFrameEnd, "|13", c.shown));
    }
  }
}

// A mistake in an option never blanks a bulletin: each line a run cannot
// take is named on standard error, and the run writes every bulletin.
TEST(SysopChoicesTest, BadLinesAreNamedAndTheRunGoesOn) {
  for (Layout layout : {Layout::kEarly, Layout::kCurrent}) {
    SCOPED_TRACE(Name(layout));
    Outcome bad = RunOver(layout, kDay, 8, "; mine\r\nHide=Sysop\r\nSysop\r\nMergeRepeats=soon\r\n");
    Outcome plain = RunOver(layout, kDay, 8, nullptr);
    EXPECT_EQ(bad.run.exit_code, 0);
    EXPECT_EQ(bad.bulletins, plain.bulletins);
    EXPECT_EQ(bad.run.out, plain.run.out);
    EXPECT_EQ(bad.run.err,
              "rororido: RORORIDO.OPT line 2: no option \"Hide\" (the options are HideNames, HideUserIds, "
              "MergeRepeats, SpeedText, ExportPlace): the line is ignored\n"
              "rororido: RORORIDO.OPT line 3: \"Sysop\" is not Key=Value: the line is ignored\n"
              "rororido: RORORIDO.OPT line 4: MergeRepeats=soon: not a whole number of minutes from 0 to 1440: "
              "MergeRepeats is off\n" +
                  plain.run.err);
  }
}

// Nothing of what a sysop has today changes: a file of defaults only, or
// an empty one, writes every bulletin as no file does.
TEST(SysopChoicesTest, DefaultsOnlyChangeNothing) {
  const char* files[] = {"", "; nothing yet\r\n", "HideNames=\r\nHideUserIds=\r\nMergeRepeats=0\r\nSpeedText=\r\nExportPlace=Yes\r\n"};
  for (Layout layout : {Layout::kEarly, Layout::kCurrent})
    for (const char* file : files) {
      SCOPED_TRACE(std::string(Name(layout)) + ": " + file);
      Outcome with = RunOver(layout, kDay, 5, file);
      Outcome without = RunOver(layout, kDay, 5, nullptr);
      EXPECT_EQ(with.run.exit_code, 0);
      EXPECT_EQ(with.run.out, without.run.out);
      EXPECT_EQ(with.run.err, without.run.err);
      EXPECT_EQ(with.bulletins, without.bulletins);
    }
}

// The suite run again beside an options file (CMake's
// rororido_test_suite_with_options) has it in every scratch folder.
TEST(SysopChoicesTest, ASuiteRunWithOptionsHasTheFile) {
  const char* options = std::getenv(kTestOptionsVariable);
  if (!options) GTEST_SKIP() << "run without an options file";
  ScratchDir dir;
  EXPECT_EQ(ReadFileBytes("RORORIDO.OPT"), std::string_view(options) == "empty" ? "" : DefaultOptionsText());
}

// An options file that is there but cannot be read stops the run before
// it writes: the bulletins it would hide callers from stay as they were.
TEST(SysopChoicesTest, AnUnreadableOptionsFileKeepsTheOldBulletins) {
  ScratchDir dir;
  TestBbs bbs;
  bbs.Write();
  WriteOldBulletins();
  ::unlink("RORORIDO.OPT");
  ASSERT_EQ(::mkdir("RORORIDO.OPT", 0777), 0);
  BinaryRun run = RunBinary({});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_NE(run.err.find("RORORIDO.OPT"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBulletins(), (Bulletins{"old plain\r\n", "old ansi\r\n", "old avatar\r\n"}));
}

}  // namespace
