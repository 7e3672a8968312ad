// A day of a BBS of version 1.20 or later, written the way the BBS writes
// its files: LASTON.DAT made anew at the day's first call, a record
// appended at each logon and rewritten in place at its logoff, HISTORY.DAT
// one record a day. The real program runs after every event, as the path
// unit runs it, and its three bulletins show the newest visible callers,
// oldest first, however few have called.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "bulletin/records_choice.h"
#include "console/backend.h"
#include "testing/bbs_fixture.h"

namespace {

// A caller as the BBS knows them.
struct Caller {
  uint8_t node;
  int32_t user_id;
  const char* name;
  const char* city;
  int32_t speed;
  uint8_t new_user = 0;
  uint8_t invisible = 0;
};

constexpr int32_t kDay = 86400;
constexpr int32_t kNov14 = 19675 * kDay;  // midnight of 14 November 2023

// The BBS's files in the current folder, changed with the host calls the
// BBS makes: a delete and a create, an append, a write in place.
class Bbs {
 public:
  explicit Bbs(int earlier_days) : days_(static_cast<size_t>(earlier_days), {5, 1, 2, 0, 1, 3}) {
    TestBbs bbs;
    bbs.Write();
    WriteFileBytes(kHistory, History120File(days_));
    WriteFileBytes(kLastOn, "");
  }

  // The day's first call: its daily maintenance makes LASTON.DAT anew,
  // empty, and adds today's record to HISTORY.DAT.
  void NewDay() {
    ASSERT_EQ(::unlink(kLastOn), 0);
    int fd = ::open(kLastOn, O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
    records_.clear();
    days_.push_back({});
    Append(kHistory, History120Bytes(days_.back()));
    ++day_;
  }

  // A record appended at the end, with no logoff time yet.
  void Logon(const Caller& c, int hour, int minute) {
    LastOn120 r{c.user_id, c.name, c.city, c.speed, At(hour, minute), c.new_user, c.invisible,
                c.node, c.user_id, 0};
    records_.push_back(r);
    Append(kLastOn, LastOn120Bytes(r, 0));
    HistoryRecord& today = days_.back();
    ++today.calls;
    if (c.new_user) ++today.new_users;
    WriteInPlace(kHistory, days_.size() - 1, kHistory120Size, History120Bytes(today));
  }

  // The caller's record, found from the end by node and user, rewritten in
  // place with the logoff time and the call's counters.
  void Logoff(const Caller& c, int hour, int minute) {
    for (size_t i = records_.size(); i-- > 0;) {
      LastOn120& r = records_[i];
      if (r.node != c.node || r.user_id != c.user_id) continue;
      r.logoff = At(hour, minute);
      WriteInPlace(kLastOn, i, kLastOn120Size, LastOn120Bytes(r, 7));
      return;
    }
    FAIL() << c.name << " is not on line at node " << int{c.node};
  }

  int32_t CallsToday() const { return days_.back().calls; }

 private:
  static constexpr char kLastOn[] = "DATA/LASTON.DAT";
  static constexpr char kHistory[] = "DATA/HISTORY.DAT";

  int32_t At(int hour, int minute) const { return kNov14 + day_ * kDay + hour * 3600 + minute * 60; }

  static void Append(const char* path, const std::string& bytes) {
    int fd = ::open(path, O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

  static void WriteInPlace(const char* path, size_t record, size_t size, const std::string& bytes) {
    int fd = ::open(path, O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(record * size)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

  std::vector<HistoryRecord> days_;
  std::vector<LastOn120> records_;
  int32_t day_ = -1;  // yesterday, until the day's first call
};

// The caller rows of a bulletin whose frame is `frame` bytes long: its
// lines up to the first empty one.
std::vector<std::string> Rows(const std::string& bulletin, size_t frame) {
  std::vector<std::string> rows;
  for (size_t at = frame, end; at < bulletin.size(); at = end + 2) {
    end = bulletin.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    rows.push_back(bulletin.substr(at, end - at));
  }
  return rows;
}

// The names of the callers each of the three bulletins shows, top to
// bottom; "?" for a row that names none.
struct Shown {
  std::vector<std::string> asc, ans, avt;
};

const Caller kYesterday1{1, 31, "Yuri Early", "Ely, MN", 2400};
const Caller kYesterday2{2, 32, "Yolanda Late", "Cook, MN", 9600};
const Caller kAnn{1, 1, "Ann Arbor", "Duluth, MN", 33600};
const Caller kBob{2, 2, "Bob Bobbin", "Superior, WI", 14400};
const Caller kCat{1, 3, "Cat Sneak", "Hidden, MN", 28800, 0, 1};
const Caller kDan{2, 4, "Dan Newman", "Two Harbors, MN", 2400, 1};
const Caller kEve{1, 5, "Eve Evening", "Hibbing, MN", 0};
const Caller kFay{2, 6, "Fay Faraway", "Ashland, WI", 300};
const Caller kGus{1, 7, "Gus Gale", "Virginia, MN", 57600};
const Caller kHal{2, 8, "Hal Hollow", "Proctor, MN", 19200};
const Caller kIvy{1, 9, "Ivy Ivory", "Cloquet, MN", 9600};
const Caller kJon{2, 10, "Jon Unseen", "Nowhere, MN", 2400, 0, 255};
const Caller kKim{1, 11, "Kim Tomorrow", "Grand Marais, MN", 33600};

std::vector<std::string> AllNames() {
  std::vector<std::string> names;
  for (const Caller* c : {&kYesterday1, &kYesterday2, &kAnn, &kBob, &kCat, &kDan, &kEve, &kFay,
                          &kGus, &kHal, &kIvy, &kJon, &kKim})
    names.push_back(c->name);
  return names;
}

struct Event {
  const char* what;
  std::function<void(Bbs&)> act;
  // With CallerCount 6, top to bottom; fewer CallerCount show its end.
  std::vector<std::string> shown;
  // A logoff alone: every bulletin keeps its bytes.
  bool same_bulletins = false;
};

std::vector<Event> ADay() {
  using V = std::vector<std::string>;
  const V yesterday = {kYesterday1.name, kYesterday2.name};
  return {
      {"yesterday's calls",
       [](Bbs& b) {
         b.Logon(kYesterday1, 21, 0);
         b.Logon(kYesterday2, 22, 15);
         b.Logoff(kYesterday1, 22, 40);
       },
       yesterday},
      {"after midnight, before the day's first call", [](Bbs& b) { b.Logoff(kYesterday2, 0, 20); },
       yesterday, true},
      {"the day's first call makes LASTON.DAT anew", [](Bbs& b) { b.NewDay(); }, {}},
      {"Ann logs on at node 1", [](Bbs& b) { b.Logon(kAnn, 6, 5); }, {kAnn.name}},
      {"Bob logs on at node 2", [](Bbs& b) { b.Logon(kBob, 6, 30); }, {kAnn.name, kBob.name}},
      {"Ann logs off", [](Bbs& b) { b.Logoff(kAnn, 6, 45); }, {kAnn.name, kBob.name}, true},
      {"Cat, invisible, logs on at node 1", [](Bbs& b) { b.Logon(kCat, 7, 0); },
       {kAnn.name, kBob.name}},
      {"Bob logs off, Dan, new, logs on at node 2",
       [](Bbs& b) {
         b.Logoff(kBob, 7, 10);
         b.Logon(kDan, 7, 12);
       },
       {kAnn.name, kBob.name, kDan.name}},
      {"Cat logs off, Eve logs on at node 1 from the keyboard",
       [](Bbs& b) {
         b.Logoff(kCat, 8, 0);
         b.Logon(kEve, 8, 1);
       },
       {kAnn.name, kBob.name, kDan.name, kEve.name}},
      {"Fay at node 2, Gus at node 1, Hal at node 2, one after the other",
       [](Bbs& b) {
         b.Logoff(kDan, 8, 30);
         b.Logon(kFay, 8, 31);
         b.Logoff(kEve, 9, 0);
         b.Logon(kGus, 9, 2);
         b.Logoff(kFay, 9, 15);
         b.Logon(kHal, 9, 20);
       },
       {kAnn.name, kBob.name, kDan.name, kEve.name, kFay.name, kGus.name, kHal.name}},
      {"Ivy at node 1: the oldest goes", [](Bbs& b) {
         b.Logoff(kGus, 10, 0);
         b.Logon(kIvy, 10, 1);
       },
       {kBob.name, kDan.name, kEve.name, kFay.name, kGus.name, kHal.name, kIvy.name}},
      {"Jon, invisible, logs on at node 2: the list stays", [](Bbs& b) {
         b.Logoff(kHal, 10, 5);
         b.Logon(kJon, 10, 6);
       },
       {kBob.name, kDan.name, kEve.name, kFay.name, kGus.name, kHal.name, kIvy.name}},
      {"Ann calls again at node 1", [](Bbs& b) {
         b.Logoff(kIvy, 11, 0);
         b.Logon(kAnn, 11, 30);
       },
       {kDan.name, kEve.name, kFay.name, kGus.name, kHal.name, kIvy.name, kAnn.name}},
      {"Ann's second call logs off", [](Bbs& b) { b.Logoff(kAnn, 11, 50); },
       {kDan.name, kEve.name, kFay.name, kGus.name, kHal.name, kIvy.name, kAnn.name}, true},
      {"Jon logs off", [](Bbs& b) { b.Logoff(kJon, 23, 59); },
       {kDan.name, kEve.name, kFay.name, kGus.name, kHal.name, kIvy.name, kAnn.name}, true},
      {"the next day's first call", [](Bbs& b) { b.NewDay(); }, {}},
      {"Kim logs on", [](Bbs& b) { b.Logon(kKim, 0, 40); }, {kKim.name}},
  };
}

Shown ShownBy(const Bulletins& b) {
  const std::vector<std::string> names = AllNames();
  auto of = [&](const std::string& bulletin, size_t frame) {
    std::vector<std::string> found;
    for (const std::string& row : Rows(bulletin, frame)) {
      found.push_back("?");
      for (const std::string& name : names)
        if (row.find(name) != std::string::npos) found.back() = name;
    }
    return found;
  };
  // After "@7" and the plain frame, and the colour frames and their line end.
  return {of(b.asc, 2 + 480), of(b.ans, 878 + 2), of(b.avt, 305 + 2)};
}

std::vector<std::string> Newest(const std::vector<std::string>& shown, size_t count) {
  return {shown.end() - static_cast<std::ptrdiff_t>(std::min(count, shown.size())), shown.end()};
}

void SetCallerCount(int k) {
  Settings s = TestSettings();
  s.CallerCount = std::to_string(k);
  WriteFileBytes("RORORIDO.CFG", SettingsFile(s));
}

TEST(BbsDayTest, EachRunShowsTheNewestVisibleCallersOldestFirst) {
  for (bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "RORORIDO_RECORDS=1.20" : "by the sizes");
    ScratchDir dir;
    // 19 earlier days: HISTORY.DAT fits only the 1.20 layout all along.
    Bbs bbs(19);
    Bulletins previous;
    for (const Event& e : ADay()) {
      e.act(bbs);
      for (int k : {6, 2, 0}) {
        SCOPED_TRACE(std::string(e.what) + ", CallerCount " + std::to_string(k));
        SetCallerCount(k);
        BinaryRun run = RunBinary({.env = asked ? std::vector<std::string>{"RORORIDO_RECORDS=1.20"}
                                                : std::vector<std::string>{}});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Bulletins b = ReadBulletins();
        std::vector<std::string> expected = Newest(e.shown, static_cast<size_t>(k) + 1);
        Shown shown = ShownBy(b);
        EXPECT_EQ(shown.asc, expected);
        EXPECT_EQ(shown.ans, expected);
        EXPECT_EQ(shown.avt, expected);
        char calls[48];
        std::snprintf(calls, sizeof calls, "    Calls:  %2d  New Users:", bbs.CallsToday());
        EXPECT_NE(b.asc.find(calls), std::string::npos) << b.asc;
        if (k != 6) continue;
        if (e.same_bulletins) {
          EXPECT_EQ(b, previous);
        }
        previous = b;
      }
    }
  }
}

// The rows keep their bytes: a new caller of the day and a logon at the
// BBS's own keyboard, in each form.
TEST(BbsDayTest, RowsOfTheDayKeepTheirBytes) {
  ScratchDir dir;
  Bbs bbs(3);
  bbs.NewDay();
  bbs.Logon(kDan, 7, 12);
  bbs.Logon(kEve, 8, 1);
  SetCallerCount(6);
  BinaryRun run = RunBinary({});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Bulletins b = ReadBulletins();
  EXPECT_EQ(Rows(b.asc, 2 + 480),
            (std::vector<std::string>{
                "   *          4   07:12   Dan Newman              Two Harbors, MN         2400",
                "              5   08:01   Eve Evening             Hibbing, MN            Local"}));
  const std::vector<std::string> colour = {
      "|12   *          |144|10   07:12   |11Dan Newman              |09Two Harbors, MN         |132400",
      "              |145|10   08:01   |11Eve Evening             |09Hibbing, MN            |13Local"};
  EXPECT_EQ(Rows(b.ans, 878 + 2), colour);
  EXPECT_EQ(Rows(b.avt, 305 + 2), colour);
}

// The BBS at work while a run writes: whatever `step` does, at each pause
// of the progress screen (before the callers are read, and before each
// bulletin).
class BbsAtWork : public ConsoleOutput {
 public:
  explicit BbsAtWork(std::function<void()> step) : step_(std::move(step)) {}
  void Flush() override { step_(); }
  void Finish(const Screen&, std::string_view) override {}

 private:
  std::function<void()> step_;
};

// The run fixes the end of LASTON.DAT when it opens it: callers appended,
// logoffs written and the file made anew meanwhile change none of the three
// bulletins, which all show the same callers.
TEST(BbsDayTest, TheThreeBulletinsShowTheCallersOfLastOnAsOpened) {
  struct Case {
    const char* what;
    std::function<void(Bbs&, int pause)> step;
  };
  const Caller later[] = {kFay, kGus, kHal, kIvy, kKim};
  const Case cases[] = {
      {"a caller appended at each pause",
       [&](Bbs& b, int pause) {
         if (pause < 5) b.Logon(later[pause], 9, pause);
       }},
      {"logoffs written in place",
       [](Bbs& b, int pause) {
         if (pause == 1) b.Logoff(kBob, 9, 0);
         if (pause == 2) b.Logoff(kAnn, 9, 1);
       }},
      {"the next day's first call",
       [](Bbs& b, int pause) {
         if (pause == 0) b.NewDay();
         if (pause == 1) b.Logon(kKim, 0, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Bbs bbs(3);
    bbs.NewDay();
    bbs.Logon(kAnn, 6, 0);
    bbs.Logon(kCat, 6, 5);
    bbs.Logon(kBob, 6, 10);
    SetCallerCount(6);
    int pauses = 0;
    ConsoleSetBackends(std::make_unique<BbsAtWork>([&] { c.step(bbs, pauses++); }),
                       MakeScriptedInput(""));
    Ending e = RunCommand([] { RunBulletins(RecordsChoice::k120); });
    UseTestConsole();
    EXPECT_EQ(e.code, 0) << e.detail;
    EXPECT_GE(pauses, 4);
    Shown shown = ShownBy(ReadBulletins());
    const std::vector<std::string> expected = {kAnn.name, kBob.name};
    EXPECT_EQ(shown.asc, expected);
    EXPECT_EQ(shown.ans, expected);
    EXPECT_EQ(shown.avt, expected);
  }
}

}  // namespace
