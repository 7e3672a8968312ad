// The real binary killed with SIGKILL at random moments, stopped by SIGINT,
// SIGTERM and SIGHUP wherever it waits or works, and run twice at the same
// time over the same bulletins while a third process reads them: every
// bulletin and the settings file is always its old content or a complete
// new one, never anything between.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "testing/child_process.h"
#include "testing/fault_fixture.h"

namespace {

// A larger BBS than the tests' own, so that a run lasts long enough to be
// cut at many different moments.
// Variant 1 differs from 0 in every bulletin (the no-abort code first).
TestBbs BigBbs(int variant) {
  TestBbs bbs = BbsOfRows(400);
  bbs.settings.MailerDir = "MAILER";
  // The second differs in its settings alone, in bytes and in what a
  // caller sees, so that a preview tells it from the first too.
  if (variant == 1) {
    bbs.settings.NumberColor = "12";
    bbs.settings.AllowAbort = "N";
    bbs.settings.ShowStats = "N";
  }
  return bbs;
}

// The file systems the kills are tried on: tmpfs, and the disk under /tmp
// (ext4 or overlay, as the machine has it).
class KillTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    struct stat st;
    if (stat(GetParam(), &st) != 0 || !S_ISDIR(st.st_mode)) GTEST_SKIP() << "no " << GetParam();
  }
};

// Hidden files left by kills: a file without a name vanishes with its
// process, so only a kill in the instant between the link and the rename
// leaves one, which the next process to replace a file there removes.
struct Leftovers {
  std::vector<std::string> folders;
  std::set<std::string> seen;

  void Count() {
    for (const std::string& f : folders)
      for (const std::string& t : TemporaryFiles(f)) seen.insert(t);
  }
  // After a clean run: none is left, and few were ever seen.
  void ExpectSweptAndFew(int kills) {
    for (const std::string& f : folders) EXPECT_EQ(TemporaryFiles(f), std::vector<std::string>{}) << f;
    EXPECT_LE(seen.size(), static_cast<size_t>(kills / 10));
    ::testing::Test::RecordProperty("hidden files left by kills", static_cast<int>(seen.size()));
  }
};

constexpr int kKills = 150;

// How a run ends when killed: a bulletin renamed into place is its old or
// its complete new content; one written in place may be torn for a reader
// that takes no lock, but every command of the program (the preview here)
// sees its old content or its new one, through the recovery file.
struct RunKillCase {
  const char* what;
  bool hard_linked;
};

// What `rororido --preview --plain` shows of a file.
std::string PreviewOf(const std::string& path) {
  BinaryRun run = RunBinary({.args = {"--preview", "--plain", path}});
  EXPECT_EQ(run.exit_code, 0) << path << ": " << run.err;
  return run.out;
}

// The previews of each bulletin's contents, made from copies apart.
std::string PreviewOfContent(const std::string& content) {
  WriteFileBytes("SHOWN.ASC", content);
  std::string shown = PreviewOf("SHOWN.ASC");
  unlink("SHOWN.ASC");
  return shown;
}

void KillBulletinRuns(const RunKillCase& c, const std::string& base) {
  SCOPED_TRACE(c.what);
  const TestBbs versions[2] = {BigBbs(0), BigBbs(1)};
  const std::map<std::string, std::string> outputs[2] = {BulletinsOf(versions[0]),
                                                         BulletinsOf(versions[1])};
  ScratchDir dir(base);
  WriteBbsWithOldBulletins(versions[0]);
  const ChildOptions killed{.killed = true};
  if (c.hard_linked) {
    for (const std::string& f : kBulletinFiles) {
      ASSERT_EQ(link(f.c_str(), (f + ".LNK").c_str()), 0);
    }
  }
  // How long a whole run takes here, to spread the kills over it.
  long start = NowUs();
  {
    Child child({});
    ASSERT_EQ(child.Wait(), 0);
  }
  long span = std::max(NowUs() - start, 1000L) * 5 / 4;
  std::mt19937 random(20261222);
  std::map<std::string, std::string> now = Snapshot(kBulletinFiles);
  // In place: what the program's own readers see, as previews.
  std::map<std::string, std::string> seen_now, fresh_seen[2];
  if (c.hard_linked) {
    for (const std::string& f : kBulletinFiles) {
      seen_now[f] = PreviewOfContent(now[f]);
      for (int v = 0; v < 2; ++v) fresh_seen[v][f] = PreviewOfContent(outputs[v].at(f));
    }
  }
  Leftovers left{{"MISC"}};
  int replaced = 0, kept = 0;
  for (int i = 0; i < kKills; ++i) {
    const TestBbs& bbs = versions[i % 2];
    WriteFileBytes(kSettingsPath, SettingsText(bbs.settings));
    long delay = std::uniform_int_distribution<long>(0, span)(random);
    {
      Child child({}, killed);
      SleepUs(delay);
      kill(child.pid, SIGKILL);
      ASSERT_NE(child.Wait(), -2) << "run " << i << " hangs";
    }
    left.Count();
    for (const std::string& f : kBulletinFiles) {
      std::string content = c.hard_linked ? PreviewOf(f) : ReadFileBytes(f);
      const std::string& fresh = c.hard_linked ? fresh_seen[i % 2][f] : outputs[i % 2].at(f);
      std::string& before = c.hard_linked ? seen_now[f] : now[f];
      bool old = content == before, complete = content == fresh;
      ASSERT_TRUE(old || complete) << f << " after a kill at " << delay << " us of run " << i
                                   << ": " << content.size() << " bytes";
      (old ? kept : replaced) += old != complete;
      before = content;
    }
  }
  WriteFileBytes(kSettingsPath, SettingsText(versions[0].settings));
  {
    Child child({});
    ASSERT_EQ(child.Wait(), 0);
  }
  left.ExpectSweptAndFew(kKills);
  ::testing::Test::RecordProperty("kept", kept);
  ::testing::Test::RecordProperty("replaced", replaced);
  // Kills both before and after a replacement, or the test proves half.
  EXPECT_GT(kept, 0) << "no kill came before a bulletin was replaced";
  EXPECT_GT(replaced, 0) << "no kill came after a bulletin was replaced";
}

TEST_P(KillTest, BulletinRunsKilledAtRandomMomentsLeaveOldOrCompleteBulletins) {
  KillBulletinRuns({"renamed into place", false}, GetParam());
}

TEST_P(KillTest, RunsOverHardLinkedBulletinsKilledAtRandomMomentsLeaveNothingBehind) {
  KillBulletinRuns({"written in place", true}, GetParam());
}

// A session of the editor or the converter: its keys, and every state of
// the settings file that it passes through.
struct SettingsSession {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> old_lines;
  std::string keys;
  std::set<std::string> states;
};

std::vector<SettingsSession> SettingsSessions() {
  // The editor: five saves in one session, then quit.
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"C\b\b07\r", "07"}, {"D\b\b08\r", "08"}, {"E\b\b03\r", "03"}, {"F\b\b04\r", "04"},
      {"G\b\b05\r", "05"}};
  SettingsSession editor{"editor saves", {"/C"}, SettingLines(TestSettings()), "", {}};
  std::vector<std::string> lines = editor.old_lines;
  editor.states.insert(SettingsText(lines));
  for (size_t e = 0; e < edits.size(); ++e) {
    editor.keys += edits[e].first;
    lines[2 + e] = edits[e].second;
    editor.states.insert(SettingsText(lines));
  }
  editor.keys += "q";
  // The converter: twelve lines become fourteen.
  SettingsSession converter{"conversions", {"/U"}, SettingLines(TestSettings()), "YDATA\r", {}};
  converter.old_lines.resize(12);
  converter.states.insert(SettingsText(converter.old_lines));
  std::vector<std::string> converted = converter.old_lines;
  converted[0] = "DATA";
  converted.push_back("Y");
  converted.push_back("Y");
  converter.states.insert(SettingsText(converted));
  return {editor, converter};
}

// Saved by rename, and (hard-linked) in place; after a kill in place, the
// next bulletin run finishes the rewrite before it reads the settings.
TEST_P(KillTest, EditorSavesKilledAtRandomMomentsLeaveAnOldOrCompleteSettingsFile) {
  for (bool in_place : {false, true}) {
    for (const SettingsSession& session : SettingsSessions()) {
      SCOPED_TRACE(std::string(session.what) + (in_place ? ", in place" : ", renamed"));
      ScratchDir dir(GetParam());
      auto setup = [&] {
        TestBbs().Write();
        for (const std::string& name : ListDir("."))
          if (name.rfind(".rororido-recovery-", 0) == 0) unlink(name.c_str());
        WriteFileBytes(kSettingsPath, SettingsText(session.old_lines));
        if (in_place && !PathExists("CFG.LNK")) {
          ASSERT_EQ(link(kSettingsPath, "CFG.LNK"), 0);
        }
      };
      setup();
      long start = NowUs();
      {
        Child child(session.args);
        child.Type(session.keys);
        child.CloseKeys();
        ASSERT_EQ(child.Wait(), 0);
      }
      const std::string last = ReadFileBytes(kSettingsPath);
      ASSERT_TRUE(session.states.count(last) && last != SettingsText(session.old_lines));
      long span = std::max(NowUs() - start, 1000L) * 5 / 4;
      std::mt19937 random(1222);
      Leftovers left{{"."}};
      for (int i = 0; i < kKills; ++i) {
        setup();
        long delay = std::uniform_int_distribution<long>(0, span)(random);
        {
          Child child(session.args, ".", true);
          child.Type(session.keys);
          child.CloseKeys();
          SleepUs(delay);
          kill(child.pid, SIGKILL);
          ASSERT_NE(child.Wait(), -2) << "session " << i << " hangs";
        }
        left.Count();
        if (in_place) {
          Child run({});
          ASSERT_NE(run.Wait(), -2);
        }
        std::string content = ReadFileBytes(kSettingsPath);
        ASSERT_TRUE(session.states.count(content)) << "after a kill at " << delay << " us: \""
                                                   << EscapeForLog(content) << "\"";
      }
      setup();
      {
        Child child(session.args);
        child.Type(session.keys);
        child.CloseKeys();
        ASSERT_EQ(child.Wait(), 0);
      }
      left.ExpectSweptAndFew(kKills);
    }
  }
}

struct BreakCase {
  const char* where;
  std::vector<std::string> args;
  std::string keys;  // typed before the signal; the child then waits for more
};

TEST(BreakSignalTest, SignalsWhileWaitingForAKeyEndWith255AndChangeNothing) {
  std::vector<std::string> old12 = SettingLines(TestSettings());
  old12.resize(12);
  const BreakCase cases[] = {
      {"the menu", {"/C"}, ""},
      {"a field", {"/C"}, "C\b9"},
      {"the missing-file screen", {"/C"}, "A\b\b\b\bNOPE\r"},
      {"the converter's prompt", {"/U"}, ""},
      {"the converter's field", {"/U"}, "YNEW"},
  };
  for (const BreakCase& c : cases) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.where) + ", signal " + std::to_string(sig));
      ScratchDir dir;
      TestBbs().Write();
      if (c.args[0] == "/U") WriteFileBytes(kSettingsPath, SettingsText(old12));
      const std::string before = ReadFileBytes(kSettingsPath);
      Child child(c.args);
      child.Type(c.keys);
      ASSERT_TRUE(child.Await(&Child::WaitsForAKey));
      kill(child.pid, sig);
      EXPECT_EQ(child.Wait(), 255);
      EXPECT_EQ(ReadFileBytes(kSettingsPath), before);
      EXPECT_EQ(TemporaryFiles("."), std::vector<std::string>{});
    }
  }
}

TEST(BreakSignalTest, SignalsDuringABulletinRunEndWith255OrItsEnd) {
  const TestBbs bbs = BigBbs(0);
  const std::map<std::string, std::string> fresh = BulletinsOf(bbs);
  std::mt19937 random(255);
  int breaks = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (int i = 0; i < 20; ++i) {
      ScratchDir dir;
      WriteBbsWithOldBulletins(bbs);
      const auto old = Snapshot(kBulletinFiles);
      Child child({});
      ASSERT_TRUE(child.Await(&Child::CatchesBreak));
      SleepUs(std::uniform_int_distribution<long>(0, 3000)(random));
      kill(child.pid, sig);
      int code = child.Wait();
      EXPECT_TRUE(code == 255 || code == 0) << "signal " << sig << ": exit " << code;
      breaks += code == 255;
      for (const std::string& f : kBulletinFiles) {
        std::string content = ReadFileBytes(f);
        EXPECT_TRUE(content == old.at(f) || content == fresh.at(f)) << f;
        if (code == 0) {
          EXPECT_EQ(content, fresh.at(f)) << f;
        }
      }
      EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
    }
  }
  RecordProperty("breaks", breaks);
}

// Renamed bulletins are whole for any reader; hard-linked ones are
// rewritten in place, whole for a reader that takes the program's lock.
TEST(ConcurrentRunTest, TwoRunsAtOnceAndAReaderSeeOnlyWholeBulletins) {
  struct Case {
    const char* what;
    bool hard_linked;
  };
  for (const Case& c : {Case{"renamed, a reader that takes no lock", false},
                        Case{"hard-linked, a reader that takes the lock", true}}) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // Two settings files in their own folders, both aimed at the same
    // bulletins and BBS files.
    std::map<std::string, std::set<std::string>> allowed;
    TestBbs versions[2] = {BigBbs(0), BigBbs(1)};
    WriteBbsWithOldBulletins(versions[0]);
    for (const std::string& f : kBulletinFiles) allowed[f].insert(ReadFileBytes(f));
    const char* folders[2] = {"ONE", "TWO"};
    for (int v = 0; v < 2; ++v) {
      versions[v].settings.DataDir = dir.Path() + "/DATA";
      versions[v].settings.MailerDir = dir.Path() + "/MAILER";
      versions[v].settings.BulletinName = dir.Path() + "/MISC/LOGON1";
      mkdir(folders[v], 0777);
      WriteFileBytes(std::string(folders[v]) + "/" + kSettingsPath,
                     SettingsText(versions[v].settings));
    }
    const auto old = Snapshot(kBulletinFiles);
    for (int v = 0; v < 2; ++v) {
      Child child({}, folders[v]);
      ASSERT_EQ(child.Wait(), 0);
      for (const std::string& f : kBulletinFiles) allowed[f].insert(ReadFileBytes(f));
    }
    for (const std::string& f : kBulletinFiles) {
      ASSERT_EQ(allowed[f].size(), 3u) << f;
      WriteFileBytes(f, old.at(f));
      if (c.hard_linked) {
        ASSERT_EQ(link(f.c_str(), (f + ".LNK").c_str()), 0);
      }
    }

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::string seen_wrong;
    std::thread reader([&] {
      while (!stop) {
        for (const std::string& f : kBulletinFiles) {
          std::string content = c.hard_linked ? ReadLocked(f) : ReadFileBytes(f);
          if (!allowed[f].count(content) && seen_wrong.empty())
            seen_wrong = f + ": " + std::to_string(content.size()) + " bytes";
          ++reads;
        }
      }
    });
    for (int round = 0; round < 40; ++round) {
      Child one({}, folders[0]), two({}, folders[1]);
      EXPECT_EQ(one.Wait(), 0) << "round " << round;
      EXPECT_EQ(two.Wait(), 0) << "round " << round;
    }
    stop = true;
    reader.join();
    EXPECT_EQ(seen_wrong, "");
    EXPECT_EQ(CheckEachIsOneOf(allowed), "");
    EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
    RecordProperty(c.hard_linked ? "locked reads" : "reads", reads.load());
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, KillTest, ::testing::Values("/dev/shm", "/tmp"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param) == "/dev/shm" ? "tmpfs" : "disk";
                         });

}  // namespace
