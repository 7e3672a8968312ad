// The real binary killed with SIGKILL at random moments, stopped by SIGINT,
// SIGTERM and SIGHUP wherever it waits or works, and run twice at the same
// time over the same bulletins while a third process reads them: every
// bulletin and the settings file is always its old content or a complete
// new one, never anything between.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "fault_fixture.h"
#include "shell/run_error.h"

namespace {

// Any wait for the child gives up after this long: a hang fails the test.
constexpr long kGiveUpMs = 20000;

long NowUs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000L + t.tv_nsec / 1000;
}

void SleepUs(long us) {
  timespec t{us / 1000000, (us % 1000000) * 1000};
  nanosleep(&t, nullptr);
}

// The binary in a child process, standard output and error discarded, keys
// on a pipe that stays open until CloseKeys.
struct Child {
  pid_t pid = -1;
  int keys = -1;        // write end
  int keys_peek = -1;   // a copy of the read end, to see what is unread

  // `killed`: the test ends it with SIGKILL, so the leak check of the
  // sanitizer build, which a kill can interrupt, is left out.
  Child(const std::vector<std::string>& args, const std::string& cwd = ".", bool killed = false) {
    int p[2];
    if (pipe(p) != 0) throw std::runtime_error("pipe");
    std::string binary = BinaryPath();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (!killed || std::string_view(*e).substr(0, 13) != "ASAN_OPTIONS=") env.emplace_back(*e);
    if (killed) {
      const char* asan = getenv("ASAN_OPTIONS");
      env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      dup2(p[0], 0);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      close(p[0]);
      close(p[1]);
      close(null);
      if (chdir(cwd.c_str()) != 0) _exit(121);
      std::vector<char*> argv{binary.data()};
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execve(binary.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    keys_peek = p[0];
    keys = p[1];
  }
  ~Child() {
    CloseKeys();
    if (keys_peek >= 0) close(keys_peek);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(keys, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseKeys() {
    if (keys >= 0) close(keys);
    keys = -1;
  }
  std::string Proc(const char* what) const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + what);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The child's Break handler is installed.
  bool CatchesBreak() const {
    std::string status = Proc("status");
    size_t at = status.find("SigCgt:");
    if (at == std::string::npos) return false;
    unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
    return mask & (1ull << (SIGINT - 1));
  }
  // Every key typed is read and the child sleeps in a wait for more.
  bool WaitsForAKey() const {
    int unread = -1;
    if (ioctl(keys_peek, FIONREAD, &unread) != 0 || unread != 0) return false;
    std::string stat = Proc("stat");
    size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos || stat.size() < close_paren + 3) return false;
    if (stat[close_paren + 2] != 'S') return false;
    int call = -1;
    std::sscanf(Proc("syscall").c_str(), "%d", &call);
    return call == 7 || call == 271 || call == 0;  // poll, ppoll, read
  }
  bool Await(bool (Child::*condition)() const) const {
    for (long start = NowUs(); NowUs() - start < kGiveUpMs * 1000; SleepUs(200))
      if ((this->*condition)()) return true;
    return false;
  }
  // The exit code, -1 for a death by signal, -2 for a hang.
  int Wait() {
    int status = 0;
    for (long start = NowUs(); NowUs() - start < kGiveUpMs * 1000; SleepUs(200)) {
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -2;
  }
};

// A larger BBS than the tests' own, so that a run lasts long enough to be
// cut at many different moments.
// Variant 1 differs from 0 in every bulletin (the no-abort code first).
TestBbs BigBbs(int variant) {
  TestBbs bbs;
  std::vector<LastOnRecord> callers;
  for (int i = 0; i < 400; ++i) {
    LastOnRecord r = bbs.callers[static_cast<size_t>(i) % bbs.callers.size()];
    r.number = 1000 + i;
    callers.push_back(r);
  }
  bbs.callers = callers;
  bbs.settings.CallerCount = "399";
  bbs.settings.MailerDir = "MAILER";
  if (variant == 1) {
    bbs.settings.NumberColor = "12";
    bbs.settings.AllowAbort = "N";
  }
  return bbs;
}

std::map<std::string, std::string> BulletinsOf(const TestBbs& bbs) {
  ScratchDir dir;
  WriteBbsWithOldBulletins(bbs);
  BinaryRun run = RunBinary({});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return Snapshot(kBulletinFiles);
}

void RemoveTemporaryFilesIn(const std::string& dir) {
  for (const std::string& t : TemporaryFiles(dir)) unlink(t.c_str());
}

TEST(KillTest, BulletinRunsKilledAtRandomMomentsLeaveOldOrCompleteBulletins) {
  const TestBbs versions[2] = {BigBbs(0), BigBbs(1)};
  const std::map<std::string, std::string> outputs[2] = {BulletinsOf(versions[0]),
                                                         BulletinsOf(versions[1])};
  ScratchDir dir;
  WriteBbsWithOldBulletins(versions[0]);
  // How long a whole run takes here, to spread the kills over it.
  long start = NowUs();
  {
    Child child({});
    ASSERT_EQ(child.Wait(), 0);
  }
  long span = std::max(NowUs() - start, 1000L) * 5 / 4;
  std::mt19937 random(20261222);
  std::map<std::string, std::string> now = Snapshot(kBulletinFiles);
  int replaced = 0, kept = 0;
  for (int i = 0; i < 150; ++i) {
    const TestBbs& bbs = versions[i % 2];
    WriteFileBytes(kSettingsPath, SettingsText(bbs.settings));
    long delay = std::uniform_int_distribution<long>(0, span)(random);
    {
      Child child({}, ".", true);
      SleepUs(delay);
      kill(child.pid, SIGKILL);
      ASSERT_NE(child.Wait(), -2) << "run " << i << " hangs";
    }
    for (const std::string& f : kBulletinFiles) {
      std::string content = ReadFileBytes(f);
      bool old = content == now[f], complete = content == outputs[i % 2].at(f);
      ASSERT_TRUE(old || complete) << f << " after a kill at " << delay << " us of run " << i
                                   << ": " << content.size() << " bytes";
      (old ? kept : replaced) += old != complete;
      now[f] = content;
    }
    // SIGKILL leaves no chance to remove a temporary file; it is hidden and
    // never taken for a bulletin.
    RemoveTemporaryFilesIn("MISC");
  }
  RecordProperty("kept", kept);
  RecordProperty("replaced", replaced);
}

TEST(KillTest, EditorSavesKilledAtRandomMomentsLeaveAnOldOrCompleteSettingsFile) {
  // Five saves in one session, then quit.
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"C\b\b07\r", "07"}, {"D\b\b08\r", "08"}, {"E\b\b03\r", "03"}, {"F\b\b04\r", "04"},
      {"G\b\b05\r", "05"}};
  std::vector<std::string> lines = SettingLines(TestSettings());
  std::set<std::string> states = {SettingsText(lines)};
  std::string keys;
  for (size_t e = 0; e < edits.size(); ++e) {
    keys += edits[e].first;
    lines[2 + e] = edits[e].second;
    states.insert(SettingsText(lines));
  }
  keys += "q";
  ScratchDir dir;
  TestBbs().Write();
  long start = NowUs();
  {
    Child child({"/C"});
    child.Type(keys);
    child.CloseKeys();
    ASSERT_EQ(child.Wait(), 0);
  }
  ASSERT_EQ(ReadFileBytes(kSettingsPath), SettingsText(lines));
  long span = std::max(NowUs() - start, 1000L) * 5 / 4;
  std::mt19937 random(1222);
  for (int i = 0; i < 150; ++i) {
    TestBbs().Write();
    long delay = std::uniform_int_distribution<long>(0, span)(random);
    {
      Child child({"/C"}, ".", true);
      child.Type(keys);
      child.CloseKeys();
      SleepUs(delay);
      kill(child.pid, SIGKILL);
      ASSERT_NE(child.Wait(), -2) << "session " << i << " hangs";
    }
    std::string content = ReadFileBytes(kSettingsPath);
    ASSERT_TRUE(states.count(content)) << "after a kill at " << delay << " us: \""
                                       << EscapeForLog(content) << "\"";
    RemoveTemporaryFilesIn(".");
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

TEST(ConcurrentRunTest, TwoRunsAtOnceAndAReaderSeeOnlyWholeBulletins) {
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
  }

  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::string seen_wrong;
  std::thread reader([&] {
    while (!stop) {
      for (const std::string& f : kBulletinFiles) {
        std::string content = ReadFileBytes(f);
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
  RecordProperty("reads", reads.load());
}

}  // namespace
