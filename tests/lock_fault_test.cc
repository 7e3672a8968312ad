// The real binary's own processes at the same time over one file that is
// rewritten in place: two editors saving a settings file that the user
// does not own, an editor saving while runs read the settings, a lock held
// by another process past the wait (5, "locked by another process"), and
// Break while the program waits for a lock.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "testing/child_process.h"
#include "testing/fault_fixture.h"

namespace {

constexpr char kLocked[] = ": locked by another process";

// Another process's lock on a file, held while this lives.
struct HeldLock {
  int fd = -1;
  HeldLock(const std::string& path, int operation) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(flock(fd, operation | LOCK_NB), 0) << path;
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// Each editor saves one setting of its own over and over; reading the file
// while the other rewrote it in place used to take empty values and save
// them, wiping DataDir and BulletinName.
TEST(LockTest, TwoEditorsSavingASettingsFileTheyDoNotOwnNeverWipeIt) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to run as nobody";
  const std::vector<std::string> lines = SettingLines(TestSettings());
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ScratchDir dir;
    TestBbs().Write();
    chmod(kSettingsPath, 0666);  // root's: written in place by nobody
    std::string keys[2];
    for (int save = 0; save < 15; ++save) {
      keys[0] += "C\b\b0" + std::to_string(save % 10) + "\r";
      keys[1] += "D\b\b1" + std::to_string(save % 10) + "\r";
    }
    {
      Child one({"/C"}, ChildOptions{.as_nobody = true}), two({"/C"}, ChildOptions{.as_nobody = true});
      one.Type(keys[0] + "q");
      two.Type(keys[1] + "q");
      one.CloseKeys();
      two.CloseKeys();
      ASSERT_EQ(one.Wait(), 0);
      ASSERT_EQ(two.Wait(), 0);
    }
    // Two editors may each save a value of the other's that it read before
    // the other's last save; every other line stays as it was.
    std::string now = ReadFileBytes(kSettingsPath);
    std::set<std::string> whole;
    for (int c = 0; c <= 10; ++c) {
      for (int d = 0; d <= 10; ++d) {
        std::vector<std::string> saved = lines;
        if (c < 10) saved[2] = "0" + std::to_string(c);
        if (d < 10) saved[3] = "1" + std::to_string(d);
        whole.insert(SettingsText(saved));
      }
    }
    EXPECT_TRUE(whole.count(now)) << EscapeForLog(now);
    struct stat st;
    ASSERT_EQ(stat(kSettingsPath, &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "not written in place";
    EXPECT_EQ(TemporaryFiles("."), std::vector<std::string>{});
  }
}

// The runs read the settings under the lock that the editor's rewrite in
// place takes: each sees one whole version, never the empty moment.
TEST(LockTest, RunsReadingTheSettingsWhileAnEditorSavesThemSeeWholeFiles) {
  TestBbs versions[2];
  versions[1].settings.AllowAbort = "N";
  std::map<std::string, std::string> outputs[2];
  for (int v = 0; v < 2; ++v) {
    ScratchDir dir;
    WriteBbsWithOldBulletins(versions[v]);
    BinaryRun run = RunBinary({});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    outputs[v] = Snapshot(kBulletinFiles);
  }
  ASSERT_NE(outputs[0], outputs[1]);
  ScratchDir dir;
  WriteBbsWithOldBulletins(versions[0]);
  ASSERT_EQ(link(kSettingsPath, "SETTINGS.LNK"), 0);  // written in place
  std::string keys;
  for (int save = 0; save < 40; ++save) keys += "M\bN\rM\bY\r";
  Child editor({"/C"});
  editor.Type(keys + "q");
  editor.CloseKeys();
  for (int round = 0; round < 40; ++round) {
    BinaryRun run = RunBinary({});
    ASSERT_EQ(run.exit_code, 0) << "round " << round << ": " << run.out << run.err;
    auto now = Snapshot(kBulletinFiles);
    EXPECT_TRUE(now == outputs[0] || now == outputs[1]) << "round " << round;
  }
  EXPECT_EQ(editor.Wait(), 0);
  EXPECT_EQ(ReadFileBytes("SETTINGS.LNK"), SettingsText(versions[0].settings));
}

// A command over a file that another process keeps locked, in a folder of
// its own.
struct LockedCase {
  const char* what;
  std::vector<std::string> args;
  std::string keys;
  const char* locked;  // the file another process holds
  int operation;       // LOCK_EX keeps readers out; LOCK_SH keeps a rewrite out
  bool hard_linked;    // the bulletins are rewritten in place
};

// Each waits the longest wait, then ends with 5 naming the file, and
// changes nothing. The waits run side by side.
TEST(LockTest, ALockHeldPastTheWaitEndsWithFiveAndChangesNothing) {
  const std::vector<LockedCase> cases = {
      {"a run over locked settings", {}, "", kSettingsPath, LOCK_EX, false},
      {"the editor over locked settings", {"/C"}, "C\b\b07\rq", kSettingsPath, LOCK_EX, false},
      {"the converter over locked settings", {"/U"}, "YDATA\r", kSettingsPath, LOCK_EX, false},
      {"a run over a hard-linked bulletin being read", {}, "", "MISC/LOGON1.ASC", LOCK_SH, true},
  };
  std::vector<std::unique_ptr<ScratchDir>> dirs;
  std::vector<std::unique_ptr<HeldLock>> locks;
  std::vector<std::map<std::string, std::string>> before;
  std::vector<std::string> files = kBulletinFiles;
  files.push_back(kSettingsPath);
  for (const LockedCase& c : cases) {
    dirs.push_back(std::make_unique<ScratchDir>());
    WriteBbsWithOldBulletins();
    if (c.hard_linked) {
      for (const std::string& f : kBulletinFiles) ASSERT_EQ(link(f.c_str(), (f + ".LNK").c_str()), 0);
    }
    locks.push_back(std::make_unique<HeldLock>(c.locked, c.operation));
    before.push_back(Snapshot(files));
  }
  std::vector<BinaryRun> runs(cases.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < cases.size(); ++i)
    threads.emplace_back([&, i] {
      runs[i] = RunBinary({.args = cases[i].args, .input = cases[i].keys, .cwd = dirs[i]->Path(),
                           .timeout_ms = 40000});
    });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const BinaryRun& run = runs[i];
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 5) << run.out << run.err;
    EXPECT_NE(run.out.find("Runtime error 005 at "), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(std::string(cases[i].locked) + kLocked), std::string::npos) << run.err;
    for (const std::string& f : files)
      EXPECT_EQ(ReadFileBytes(dirs[i]->Path() + "/" + f), before[i].at(f)) << f;
    EXPECT_EQ(TemporaryFiles(dirs[i]->Path() + "/MISC"), std::vector<std::string>{});
    EXPECT_EQ(TemporaryFiles(dirs[i]->Path()), std::vector<std::string>{});
  }
  locks.clear();
  while (!dirs.empty()) dirs.pop_back();  // each folder restores the one before it
}

TEST(LockTest, ALockReleasedDuringTheWaitLetsTheRunGoOn) {
  std::map<std::string, std::string> fresh;
  {
    ScratchDir dir;
    WriteBbsWithOldBulletins();
    ASSERT_EQ(RunBinary({}).exit_code, 0);
    fresh = Snapshot(kBulletinFiles);
  }
  ScratchDir dir;
  WriteBbsWithOldBulletins();
  for (const std::string& f : kBulletinFiles) ASSERT_EQ(link(f.c_str(), (f + ".LNK").c_str()), 0);
  HeldLock settings(kSettingsPath, LOCK_EX);
  HeldLock bulletin("MISC/LOGON1.ANS", LOCK_SH);
  Child run({});
  ASSERT_TRUE(run.Await(&Child::Sleeps));
  settings.Release();
  SleepUs(200 * 1000);
  bulletin.Release();
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(Snapshot(kBulletinFiles), fresh);
}

TEST(LockTest, BreakEndsALockWaitWith255AndChangesNothing) {
  struct Case {
    const char* what;
    const char* locked;
    int operation;
  };
  for (const Case& c : {Case{"the settings", kSettingsPath, LOCK_EX},
                        Case{"a hard-linked bulletin", "MISC/LOGON1.ASC", LOCK_SH}}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.what) + ", signal " + std::to_string(sig));
      ScratchDir dir;
      WriteBbsWithOldBulletins();
      for (const std::string& f : kBulletinFiles) ASSERT_EQ(link(f.c_str(), (f + ".LNK").c_str()), 0);
      std::vector<std::string> files = kBulletinFiles;
      files.push_back(kSettingsPath);
      const auto before = Snapshot(files);
      HeldLock lock(c.locked, c.operation);
      Child run({});
      ASSERT_TRUE(run.Await(&Child::CatchesBreak));
      ASSERT_TRUE(run.Await(&Child::Sleeps));
      kill(run.pid, sig);
      EXPECT_EQ(run.Wait(), 255);
      EXPECT_EQ(Snapshot(files), before);
      EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
    }
  }
}

}  // namespace
