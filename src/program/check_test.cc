// The real binary's --check over a sample BBS: what it lists, its exit
// code, and that it leaves every file, name and time as it found them.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/preview_fixture.h"
#include "testing/recovery_builder.h"
#include "testing/support.h"

namespace {

std::string CurrentDir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : ".";
}

// Every entry under the folder with its bytes, inode, size and change and
// modification times: what a write, a create, a rename or a sweep changes.
void Snapshot(const std::string& root, const std::string& name,
              std::map<std::string, std::string>& into) {
  std::string path = root + (name.empty() ? "" : "/" + name);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  std::ostringstream line;
  line << std::oct << st.st_mode << std::dec << " ino " << st.st_ino << " size " << st.st_size
       << " m " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " c " << st.st_ctim.tv_sec
       << "." << st.st_ctim.tv_nsec;
  if (S_ISREG(st.st_mode)) line << " bytes " << ReadFileBytes(path);
  into[name] = line.str();
  if (S_ISDIR(st.st_mode))
    for (const std::string& child : ListDir(path)) Snapshot(root, name.empty() ? child : name + "/" + child, into);
}

std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> entries;
  Snapshot(CurrentDir(), "", entries);
  return entries;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Found(const std::string& out) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(out))
    if (line.starts_with("found: ")) found.push_back(line);
  return found;
}

BinaryRun Check(std::vector<std::string> env = {}) {
  return RunBinary({.args = {"--check"}, .env = std::move(env)});
}

// The sample's settings, one line changed.
void SetSetting(int line, const std::string& value) {
  std::vector<std::string> lines;
  std::string text = ReadFileBytes("RORORIDO.CFG");
  for (size_t at = 0, end; at < text.size(); at = end + 2) {
    end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
  }
  lines[static_cast<size_t>(line - 1)] = value;
  WriteFileBytes("RORORIDO.CFG", SettingsFile(lines));
}

pid_t DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

std::string LeftoverName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return ".rororido-" + std::string(host) + "-" + std::to_string(DeadPid()) + "-abcd1234.tmp";
}

TEST(CheckTest, ASoundBbsIsListedAndNothingIsFoundOrWritten) {
  ScratchDir dir;
  ASSERT_TRUE(MakeSampleBbs());
  auto before = Snapshot();
  BinaryRun run = Check();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.err, "");
  const std::string data = "DataDir (RORORIDO.CFG line 1): " + dir.Path();
  const std::string bulletin = "write BulletinName (RORORIDO.CFG line 2): " + dir.Path() + "/MISC/LOGON1.";
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{
                "read RORORIDO.CFG: " + dir.Path() + "/RORORIDO.CFG: there; a save replaces it by rename",
                bulletin + "ASC: there; replaced by rename",
                bulletin + "ANS: there; replaced by rename",
                bulletin + "AVT: there; replaced by rename",
                "read " + data + "/DATA/LASTON.DAT: there, 10 records of 92 bytes",
                "read " + data + "/DATA/HISTORY.DAT: there, 3 records of 45 bytes",
                "layout: the early 92- and 45-byte records, by their sizes",
                "read MailerDir (RORORIDO.CFG line 8): " + dir.Path() + "/MAILER/LASTCALL.FD: there, 2 records of 84 bytes",
                "nothing found",
            }));
  EXPECT_EQ(Snapshot(), before);
  // Bulletins not written yet are what a run creates: no finding.
  for (const char* ext : {"ASC", "ANS", "AVT"}) unlink((std::string("MISC/LOGON1.") + ext).c_str());
  run = Check({"RORORIDO_RECORDS=1993"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find(bulletin + "ANS: not there yet; a run creates it\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("layout: the early 92- and 45-byte records, as RORORIDO_RECORDS=1993 asks\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(ListDir(dir / "MISC"), std::vector<std::string>{});
}

// Each problem a sysop should know of: exit 1, a line that names it, and
// nothing written.
TEST(CheckTest, EachProblemIsOneFoundLine) {
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string found;  // in a "found: " line; {dir} is the folder
    std::vector<std::string> env = {};
  };
  const Case cases[] = {
      {"a colour of one digit", [] { SetSetting(5, "9"); },
       "NameColor (RORORIDO.CFG line 5): \"9\" is not two digits: the colour bulletins would show it as text"},
      {"an empty colour", [] { SetSetting(10, ""); }, "EchoFromColor (RORORIDO.CFG line 10): \"\" is not two digits"},
      {"a BulletinName with an extension", [] { SetSetting(2, "MISC\\LOGON1.ANS"); },
       "BulletinName (RORORIDO.CFG line 2): \"MISC\\LOGON1.ANS\" has an extension: a run would write "
       "LOGON1.ANS.ANS"},
      {"a control byte in a path", [] { SetSetting(8, "MAI\x01LER"); },
       "MailerDir (RORORIDO.CFG line 8): \"MAI\\x01LER\" holds a control byte"},
      {"CallerCount beyond the callers", [] { SetSetting(11, "10"); },
       "CallerCount (RORORIDO.CFG line 11): 10 asks for records 10 down to 0, but LASTON.DAT holds 10 "
       "callers: a run would fail with error 100"},
      {"a negative CallerCount", [] { SetSetting(11, "-1"); }, "CallerCount (RORORIDO.CFG line 11): -1 asks"},
      {"a CallerCount that is not a number", [] { SetSetting(11, "6x"); },
       "read {dir}/RORORIDO.CFG line 11: \"6x\" is not a number"},
      {"a row that would wrap",
       [] {
         WriteFileBytes("DATA/LASTON.DAT",
                        LastOnFile({{1187, "Marla Quickfoot", "Duluth, MN", "28800", "11:52 pm", 0}}));
         SetSetting(11, "0");
       },
       "MISC\\LOGON1.ASC: row 7 is 81 columns wide and wraps"},
      {"a missing LASTON.DAT", [] { unlink("DATA/LASTON.DAT"); },
       "read DataDir (RORORIDO.CFG line 1): {dir}/DATA/LASTON.DAT: No such file or directory"},
      {"a missing LASTCALL.FD", [] { unlink("MAILER/LASTCALL.FD"); },
       "read MailerDir (RORORIDO.CFG line 8): {dir}/MAILER/LASTCALL.FD: No such file or directory"},
      {"a missing bulletin folder", [] { SetSetting(2, "NOWHERE\\LOGON1"); },
       "write BulletinName (RORORIDO.CFG line 2): {dir}/NOWHERE/LOGON1.ASC: No such directory"},
      {"a folder named like a bulletin", [] { unlink("MISC/LOGON1.AVT"), mkdir("MISC/LOGON1.AVT", 0777); },
       "write BulletinName (RORORIDO.CFG line 2): {dir}/MISC/LOGON1.AVT: not a regular file"},
      {"no settings file", [] { unlink("RORORIDO.CFG"); },
       "read RORORIDO.CFG: {dir}: no RORORIDO.CFG; rororido /C creates it"},
      {"a settings file that is a folder", [] { unlink("RORORIDO.CFG"), mkdir("RORORIDO.CFG", 0777); },
       "read RORORIDO.CFG: {dir}/RORORIDO.CFG: not a regular file"},
      {"a stale hidden file beside the bulletins", [] { WriteFileBytes("MISC/" + LeftoverName(), "half"); },
       "/MISC/.rororido-"},
      {"a stale hidden file beside the settings", [] { WriteFileBytes(LeftoverName(), "half"); },
       "a hidden file that a killed run left"},
      {"a recovery file cut short", [] { WriteFileBytes("MISC/" + RecoveryName("MISC/LOGON1.ANS"), std::string(128, '\0')); },
       "a recovery file cut short while it was written; {dir}/MISC/LOGON1.ANS is as it was"},
      {"a recovery file others may write",
       [] {
         const std::string name = "MISC/" + RecoveryName("MISC/LOGON1.AVT");
         WriteFileBytes(name, "planted");
         chmod(name.c_str(), 0666);
       },
       "not a recovery file to trust"},
      {"an unknown record layout", [] {}, "RORORIDO_RECORDS: \"1.2\" is not one of 1993, 1.20, auto",
       {"RORORIDO_RECORDS=1.2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_TRUE(MakeSampleBbs());
    c.plant();
    auto before = Snapshot();
    BinaryRun run = Check(c.env);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "");
    std::string found = c.found;
    if (size_t at = found.find("{dir}"); at != std::string::npos) found.replace(at, 5, dir.Path());
    bool named = false;
    for (const std::string& line : Found(run.out)) named = named || line.find(found) != std::string::npos;
    EXPECT_TRUE(named) << "no line with: " << found << "\n" << run.out;
    EXPECT_EQ(run.out.find("nothing found"), std::string::npos) << run.out;
    EXPECT_EQ(Snapshot(), before);
  }
}

// A save of RORORIDO.CFG in place, cut short, left its new content in a
// recovery file: the check reads the settings as that file holds them (its
// content, not its header), names it, and repairs nothing.
TEST(CheckTest, ASettingsRewriteThatWaitsIsReadFromItsRecoveryFile) {
  ScratchDir dir;
  ASSERT_TRUE(MakeSampleBbs());
  ASSERT_EQ(system("cp -r DATA SAVED"), 0);
  std::string saved = ReadFileBytes("RORORIDO.CFG");
  saved.replace(0, saved.find("\r\n"), "SAVED");
  const std::string name = RecoveryName("RORORIDO.CFG");
  WriteFileBytes(name, RecoveryFileBytes({.target = "RORORIDO.CFG", .content = saved}));
  ASSERT_EQ(chmod(name.c_str(), 0600), 0);
  auto before = Snapshot();
  BinaryRun run = Check();
  EXPECT_NE(run.out.find("read DataDir (RORORIDO.CFG line 1): " + dir.Path() + "/SAVED/LASTON.DAT: there"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("RECOVERY"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("found: " + dir.Path() + "/" + name + ": an interrupted rewrite of " + dir.Path() +
                         "/RORORIDO.CFG waits for repair"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Snapshot(), before);
}

// A current BBS's LASTON.DAT holds today's callers only: fewer than
// CallerCount + 1 of them is a normal morning, not a finding.
TEST(CheckTest, FewCallersOfACurrentBbsAreNoFinding) {
  struct Case {
    const char* count;
    int exit_code;
  };
  for (const Case& c : {Case{"6", 0}, Case{"0", 0}, Case{"-1", 1}}) {
    SCOPED_TRACE(c.count);
    ScratchDir dir;
    ASSERT_TRUE(MakeSampleBbs());
    WriteFileBytes("DATA/LASTON.DAT", LastOn120File({{7, "Early Bird", "Duluth, MN", 28800, 0, 0, 0}}));
    WriteFileBytes("DATA/HISTORY.DAT", History120File({HistoryRecord{}}));
    SetSetting(11, c.count);
    auto before = Snapshot();
    BinaryRun run = Check({"RORORIDO_RECORDS=1.20"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
    EXPECT_EQ(run.err, "");
    if (c.exit_code == 0) EXPECT_EQ(Found(run.out), std::vector<std::string>{}) << run.out;
    else EXPECT_NE(run.out.find("CallerCount -1 asks for no caller at all"), std::string::npos) << run.out;
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST(CheckTest, ArgumentsAreAUsageError) {
  ScratchDir dir;
  for (std::vector<std::string> args : {std::vector<std::string>{"--check", "x"}, {"--check", "--plain"}}) {
    BinaryRun run = RunBinary({.args = args});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("Usage: rororido")) << run.err;
  }
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
}

}  // namespace
