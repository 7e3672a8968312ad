// The real binary's --check over a sample BBS: what it lists, its exit
// code, and that it leaves every file, name and time as it found them.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
      {"a 1A in a setting", [] { SetSetting(2, "MISC\\LOG\x1A" "ON1"); },
       "BulletinName (RORORIDO.CFG line 2): the byte 1A ends the file here: the rest of its line and lines 3 "
       "to 14 read as empty"},
      {"a 1A in the last setting", [] { SetSetting(14, "Y\x1A"); },
       "ShowStats (RORORIDO.CFG line 14): the byte 1A ends the file here: the rest of its line reads as empty"},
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

// Days of a current BBS as it writes them, and a day of its callers: 15
// days are also 44 early ones, 23 callers also 32 early ones.
std::string CurrentDays(size_t count) {
  return DatedHistoryFile(std::vector<HistoryRecord>(count, {5, 1, 2, 0, 1, 3}), RecordLayout::k120);
}
std::string CurrentCallers(int count) {
  std::vector<LastOn120> callers;
  for (int i = 0; i < count; ++i)
    callers.push_back({1 + i, "Caller " + std::to_string(i), "Duluth, MN", 2400, 1700000000 + i * 60,
                       0, 0, 1, 1 + i, 0});
  return LastOn120File(callers);
}

// How each file's layout was told: its line says so, and a layout that
// RORORIDO_RECORDS asks for against what a file's size or records say,
// or files that tell nothing, is a finding.
TEST(CheckTest, TheLayoutLineSaysHowEachFileToldItsOwn) {
  struct Case {
    const char* what;
    std::string laston, history;
    std::vector<std::string> env;
    std::string layout;                 // the layout line, after "layout: "
    std::vector<std::string> found;     // in order, each in its own found line
  };
  const std::string early_days = HistoryFile({{31, 1, 12, 0, 3, 27}, {38, 3, 7, 1, 12, 9}});
  const std::string undated = History120File(std::vector<HistoryRecord>(15, {5, 1, 2, 0, 1, 3}));
  const Case cases[] = {
      {"current files by their records", CurrentCallers(23), CurrentDays(15), {},
       "the 128- and 132-byte records of BBS versions 1.20 and later, by their content", {}},
      {"an empty LASTON.DAT of the morning", "", CurrentDays(15), {},
       "the 128- and 132-byte records of BBS versions 1.20 and later, by HISTORY.DAT's content", {}},
      {"current callers beside an old HISTORY.DAT", CurrentCallers(7), early_days, {},
       "LASTON.DAT: the 128-byte records of BBS versions 1.20 and later, by its size; "
       "HISTORY.DAT: the early 45-byte records, by its size",
       {}},
      {"early records asked for over current files", CurrentCallers(23), CurrentDays(15),
       {"RORORIDO_RECORDS=1993"}, "the early 92- and 45-byte records, as RORORIDO_RECORDS=1993 asks",
       {"LASTON.DAT: the early 92-byte records, as RORORIDO_RECORDS=1993 asks, but its records are "
        "well formed only as the 128-byte records of BBS versions 1.20 and later",
        "HISTORY.DAT: the early 45-byte records, as RORORIDO_RECORDS=1993 asks, but its records are "
        "well formed only as the 132-byte records of BBS versions 1.20 and later"}},
      {"current records asked for over early sizes", "", early_days, {"RORORIDO_RECORDS=1.20"},
       "the 128- and 132-byte records of BBS versions 1.20 and later, as RORORIDO_RECORDS=1.20 asks",
       {"HISTORY.DAT: the 132-byte records of BBS versions 1.20 and later, as RORORIDO_RECORDS=1.20 "
        "asks, but its size fits only the early 45-byte records"}},
      {"neither file tells", "", undated, {},
       "the early 92- and 45-byte records, as neither their sizes nor their content tell the "
       "layouts apart",
       {"LASTON.DAT and HISTORY.DAT read as the 92- and 45-byte records of early BBS versions, as "
        "their sizes fit both layouts; a BBS of version 1.20 or later should set "
        "RORORIDO_RECORDS=1.20, or RORORIDO_RECORDS=1993 for the early ones; until then every run "
        "says so on standard error"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_TRUE(MakeSampleBbs());
    WriteFileBytes("DATA/LASTON.DAT", c.laston);
    WriteFileBytes("DATA/HISTORY.DAT", c.history);
    SetSetting(11, "0");
    BinaryRun run = Check(c.env);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\nlayout: " + c.layout + "\n"), std::string::npos) << run.out;
    std::vector<std::string> found = Found(run.out);
    for (const std::string& line : c.found)
      EXPECT_NE(std::find(found.begin(), found.end(), "found: " + line), found.end())
          << line << "\n" << run.out;
    if (c.found.empty()) {
      EXPECT_EQ(run.exit_code, 0) << run.out;
      EXPECT_EQ(found, std::vector<std::string>{});
    } else {
      EXPECT_EQ(run.exit_code, 1) << run.out;
    }
  }
}

// A caller's name or place that holds the BBS's own codes: the bulletins
// keep them, and the check names the record and the field.
TEST(CheckTest, CodesInACallersTextsAreFindings) {
  struct Case {
    const char* what;
    bool current;
    std::string found;
  };
  const Case cases[] = {
      {"early records", false,
       "LASTON.DAT record 0: the name \"Evil [2J|16|00@9@!\" holds |16 |00 @9 @!, codes the BBS "
       "acts on for every caller who sees the bulletins"},
      {"current records", true,
       "LASTON.DAT record 1: the name \"Evil [2J|16|00@9@!\" holds |16 |00 @9 @!, codes the BBS "
       "acts on for every caller who sees the bulletins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_TRUE(MakeSampleBbs());
    const std::string evil = "Evil\x1B[2J|16|00@9@!";
    if (c.current) {
      WriteFileBytes("DATA/LASTON.DAT",
                     LastOn120File({{1, "Ann", "Town @X |7 |1x", 2400, 1700000000, 0, 0},
                                    {2, evil, "user@host.net", 2400, 1700000060, 0, 0}}));
      WriteFileBytes("DATA/HISTORY.DAT", CurrentDays(2));
    } else {
      WriteFileBytes("DATA/LASTON.DAT",
                     LastOnFile({{2, evil, "user@host.net", "2400", "10:00 pm", 0},
                                 {1, "Ann", "Town @X |7 |1x", "2400", "09:00 pm", 0}}));
    }
    SetSetting(11, "1");
    BinaryRun run = Check();
    EXPECT_EQ(run.exit_code, 1) << run.out;
    const std::vector<std::string> found = Found(run.out);
    const int64_t record_of_ann = c.current ? 0 : 1;
    const std::vector<std::string> expected = {
        "found: " + c.found,
        "found: LASTON.DAT record " + std::to_string(c.current ? 1 : 0) +
            ": the place \"user@host.net\" holds @h, codes the BBS acts on for every caller who "
            "sees the bulletins",
        "found: LASTON.DAT record " + std::to_string(record_of_ann) +
            ": the place \"Town @X |7 |1x\" holds @X, codes the BBS acts on for every caller who "
            "sees the bulletins",
    };
    for (const std::string& line : expected)
      EXPECT_NE(std::find(found.begin(), found.end(), line), found.end()) << line << "\n" << run.out;
  }
}

// Broken set-ups a sysop meets, each told in one line in its place: a
// finding (exit 1), or where the run works, a line that only informs.
TEST(CheckTest, BrokenSetUpsAreEachToldInOneLine) {
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string line;  // {dir} is the folder
    std::string after;  // the line it follows, where that matters
  };
  const std::string data = "read DataDir (RORORIDO.CFG line 1): {dir}/DATA/";
  const Case cases[] = {
      {"a settings file of the older twelve lines",
       [] {
         std::vector<std::string> lines = {"C:\\RG\\MISC\\LOGON1"};
         std::string text = ReadFileBytes("RORORIDO.CFG");
         for (size_t at = text.find("\r\n") + 2, line = 2; line <= 12; ++line) {
           size_t end = text.find("\r\n", at);
           lines.push_back(text.substr(at, end - at));
           at = end + 2;
         }
         WriteFileBytes("RORORIDO.CFG", SettingsFile(lines));
       },
       "found: read RORORIDO.CFG: {dir}/RORORIDO.CFG: 12 lines, as the older layout has; "
       "rororido /U converts it to the 14 lines of this one",
       "read RORORIDO.CFG: {dir}/RORORIDO.CFG: there; a save replaces it by rename"},
      {"a word on line 11", [] { SetSetting(11, "6x"); },
       "found: read {dir}/RORORIDO.CFG line 11: \"6x\" is not a number; CallerCount (RORORIDO.CFG "
       "line 11) must be a number: a run would fail with error 106",
       "read RORORIDO.CFG: {dir}/RORORIDO.CFG: there; a save replaces it by rename"},
      {"a missing HISTORY.DAT", [] { unlink("DATA/HISTORY.DAT"); },
       "found: " + data + "HISTORY.DAT: No such file or directory",
       data + "LASTON.DAT: there, 10 records of 92 bytes"},
      {"a missing LASTON.DAT", [] { unlink("DATA/LASTON.DAT"); },
       "found: " + data + "LASTON.DAT: No such file or directory", ""},
      {"a folder spelled otherwise on disk", [] { rename("DATA", "Data"); },
       "spelled otherwise on disk: DataDir (RORORIDO.CFG line 1) \"DATA\": {dir}/Data/LASTON.DAT, "
       "{dir}/Data/HISTORY.DAT; a systemd unit's ReadWritePaths= and PathChanged= need the "
       "spelling on disk",
       "read DataDir (RORORIDO.CFG line 1): {dir}/Data/HISTORY.DAT: there, 3 records of 45 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_TRUE(MakeSampleBbs());
    c.plant();
    auto in_dir = [&](std::string text) {
      for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.Path());
      return text;
    };
    BinaryRun run = Check();
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    auto at = std::find(lines.begin(), lines.end(), in_dir(c.line));
    ASSERT_NE(at, lines.end()) << in_dir(c.line) << "\n" << run.out;
    if (!c.after.empty()) {
      ASSERT_NE(at, lines.begin());
      EXPECT_EQ(*(at - 1), in_dir(c.after)) << run.out;
    }
    const bool finding = c.line.starts_with("found: ");
    EXPECT_EQ(run.exit_code, finding ? 1 : 0) << run.out;
    EXPECT_EQ(Found(run.out).size(), finding ? 1u : 0u) << run.out;
  }
  // Both BBS files missing: each is named.
  ScratchDir dir;
  ASSERT_TRUE(MakeSampleBbs());
  unlink("DATA/LASTON.DAT");
  unlink("DATA/HISTORY.DAT");
  BinaryRun run = Check();
  EXPECT_EQ(Found(run.out),
            (std::vector<std::string>{
                "found: read DataDir (RORORIDO.CFG line 1): " + dir.Path() +
                    "/DATA/LASTON.DAT: No such file or directory",
                "found: read DataDir (RORORIDO.CFG line 1): " + dir.Path() +
                    "/DATA/HISTORY.DAT: No such file or directory"}));
}

// Fills the file system of `folder` to its last block.
void FillUp(const std::string& folder) {
  struct statvfs v = {};
  ASSERT_EQ(statvfs(folder.c_str(), &v), 0);
  int fd = open((folder + "/FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(posix_fallocate(fd, 0, static_cast<off_t>(v.f_bavail * v.f_frsize)), 0);
  close(fd);
  ASSERT_EQ(statvfs(folder.c_str(), &v), 0);
  ASSERT_EQ(v.f_bavail, 0u);
}

// A full disk where the bulletins go is found before a run fails on it
// with 101: replaced by rename, the new bulletin itself does not fit; in
// place (a hard-linked bulletin), its recovery file does not.
TEST(CheckTest, AFullDiskIsFoundBeforeARunFailsOnIt) {
  if (getuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "needs root for a tmpfs in a mount namespace of its own";
  struct Case {
    const char* what;
    bool hard_linked;
    bool full;
    const char* found;  // after the bulletin's path
  };
  const Case cases[] = {
      {"room to spare", false, false, nullptr},
      {"replaced by rename", false, true, "the new content needs 4096 bytes in {dir}/MISC"},
      {"rewritten in place", true, true, "the recovery file needs 4096 bytes in {dir}/MISC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_TRUE(MakeSampleBbs());
    const std::string old_bulletin = ReadFileBytes("MISC/LOGON1.ASC");
    for (const char* ext : {"ASC", "ANS", "AVT"}) unlink((std::string("MISC/LOGON1.") + ext).c_str());
    ASSERT_EQ(mount("tmpfs", "MISC", "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    WriteFileBytes("MISC/LOGON1.ASC", old_bulletin);
    if (c.hard_linked) {
      ASSERT_EQ(link("MISC/LOGON1.ASC", "MISC/LOGON1.LNK"), 0);
    }
    if (c.full) FillUp("MISC");
    BinaryRun check = Check();
    BinaryRun run = RunBinary({});
    umount2("MISC", MNT_DETACH);
    EXPECT_EQ(check.err, "");
    if (!c.found) {
      EXPECT_EQ(check.exit_code, 0) << check.out;
      EXPECT_EQ(run.exit_code, 0) << run.err;
      continue;
    }
    std::string found = "found: write BulletinName (RORORIDO.CFG line 2): " + dir.Path() +
                        "/MISC/LOGON1.ASC: " + c.found + ", where its file system has 0 free: a "
                        "run would fail with error 101";
    found.replace(found.find("{dir}"), 5, dir.Path());
    EXPECT_EQ(Found(check.out), std::vector<std::string>{found}) << check.out;
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_EQ(run.exit_code, 101) << run.err;
  }
}

// RORORIDO.OPT: its line, each line a run cannot take, and what each
// choice that is set does to today's rows against the rows without the
// file; a choice that can do nothing or is cut is a finding. Nothing is
// written.
TEST(CheckTest, TheOptionsFileIsJudged) {
  struct Case {
    const char* what;
    std::string options;
    int exit_code;
    std::vector<std::string> lines;  // of the options' part, led by "RORORIDO.OPT"; {dir} is the folder
    std::vector<std::string> env = {};
  };
  const std::string kRead = "read RORORIDO.OPT: {dir}/RORORIDO.OPT: there; a save replaces it by rename";
  const Case cases[] = {
      {"defaults only", "HideNames=\r\nMergeRepeats=0\r\nExportPlace=yes\r\n", 0, {kRead}},
      {"a bad line and an unknown key", "; mine\r\nHideNames Sysop\r\nHide=Sysop\r\n", 1,
       {kRead,
        "found: RORORIDO.OPT line 2: \"HideNames Sysop\" is not Key=Value: the line is ignored; a run says so "
        "on standard error",
        "found: RORORIDO.OPT line 3: no option \"Hide\" (the options are HideNames, HideUserIds, MergeRepeats, "
        "SpeedText, ExportPlace): the line is ignored; a run says so on standard error"}},
      // The sample BBS shows the sysop's own call among its ten.
      {"the sysop left out", "HideNames=sysop\r\n", 0,
       {kRead, "RORORIDO.OPT HideNames: leaves out 1 of the 10 rows shown without the options",
        "RORORIDO.OPT: 9 rows with the options, 10 without; LASTON.DAT holds no more callers to fill the "
        "places left"}},
      {"speeds and merges", "SpeedText=Local=Local;*=Telnt\r\nMergeRepeats=90\r\n", 0,
       {kRead, "RORORIDO.OPT MergeRepeats: merges 0 of the 10 rows shown without the options into a newer call "
               "of the same caller",
        "RORORIDO.OPT SpeedText: changes the speed text of 9 of the 10 rows shown without the options",
        "RORORIDO.OPT: 10 rows with the options, 10 without"}},
      {"a speed text cut to five", "SpeedText=*=Telnet\r\n", 1,
       {kRead,
        "found: RORORIDO.OPT SpeedText: \"Telnet\" is cut to 5 characters, \"Telne\": a sixth would make rows "
        "of 80 columns, and callers an empty row after each",
        "RORORIDO.OPT SpeedText: changes the speed text of 10 of the 10 rows shown without the options",
        "RORORIDO.OPT: 10 rows with the options, 10 without"}},
      {"user ids in the early layout", "HideUserIds=1\r\n", 1,
       {kRead, "found: RORORIDO.OPT HideUserIds: no effect: LASTON.DAT is of the early layout, which holds no "
               "user ids"}},
      {"the export without places", "ExportPlace=No\r\n", 0,
       {kRead, "RORORIDO.OPT ExportPlace: --export leaves out where callers call from"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_TRUE(MakeSampleBbs());
    WriteFileBytes("RORORIDO.OPT", c.options);
    auto before = Snapshot();
    BinaryRun run = Check(c.env);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> part;
    for (const std::string& line : Lines(run.out))
      if (line.find("RORORIDO.OPT") != std::string::npos) part.push_back(line);
    std::vector<std::string> lines = c.lines;
    for (std::string& line : lines)
      for (size_t at; (at = line.find("{dir}")) != std::string::npos;) line.replace(at, 5, dir.Path());
    EXPECT_EQ(part, lines) << run.out;
    EXPECT_EQ(Snapshot(), before);
  }
}

// One that is there but cannot be read stops a run: a finding, and the
// steps that take the choices are not judged.
TEST(CheckTest, AnOptionsFileThatCannotBeReadIsAFinding) {
  ScratchDir dir;
  ASSERT_TRUE(MakeSampleBbs());
  ASSERT_EQ(mkdir("RORORIDO.OPT", 0777), 0);
  BinaryRun run = Check();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(Found(run.out), std::vector<std::string>{"found: read " + dir.Path() +
                                                     "/RORORIDO.OPT: not a regular file; a run would fail with "
                                                     "error 5, every bulletin kept as it is"})
      << run.out;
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
