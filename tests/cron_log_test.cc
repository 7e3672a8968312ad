// The logs of cron jobs: the real binary run as `</dev/null >log 2>&1`, for
// each run-time error it meets here, gives a log whose every line ends with
// LF alone and whose last line names the cause in the sysop's terms; the
// codes no real run meets here come through the fault seam, in-process,
// with the plain console writing into a log the same way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "console/plain.h"
#include "testing/fault_fixture.h"
#include "testing/host_fault.h"

namespace {

constexpr char kLog[] = "cron.log";

std::vector<std::string> Lines(const std::string& log) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < log.size(); at = end + 1) {
    end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    lines.push_back(log.substr(at, end - at));
  }
  return lines;
}

// What is wrong with a log of a run that ended with `code`, "" when
// nothing: a CR anywhere, a last line without its LF, a run-time error
// line missing or not right after the screen, `note` not just before the
// last line, and the last line other than `diagnostic`. The
// missing-settings screen has no run-time error line.
std::string CheckLog(const std::string& log, int code, const std::string& note,
                     const std::string& diagnostic) {
  if (log.find('\r') != std::string::npos) return "a CR in the log";
  if (log.empty() || log.back() != '\n') return "the log's last line has no LF";
  std::vector<std::string> lines = Lines(log);
  char pattern[64];
  std::snprintf(pattern, sizeof pattern, "Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\\.", code);
  size_t error_line = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].starts_with("Runtime error")) error_line = i;
  if (log.starts_with("File Not Found: RORORIDO.CFG\n")) {
    if (error_line != lines.size()) return "a run-time error line";
  } else {
    if (error_line == lines.size() || !std::regex_match(lines[error_line], std::regex(pattern)))
      return "no run-time error line for " + std::to_string(code);
    for (size_t i = error_line + 1; i < lines.size(); ++i)
      if (!lines[i].starts_with("rororido: ")) return "not a diagnostic: " + lines[i];
  }
  if (!note.empty() && (lines.size() < 2 || lines[lines.size() - 2] != "rororido: " + note))
    return "no note \"" + note + "\"";
  if (lines.back() != "rororido: " + diagnostic) return "the diagnostic is \"" + lines.back() + "\"";
  return "";
}

// The test settings with each line numbered (from 1) holding its text.
void SetLines(const std::map<int, std::string>& changed) {
  std::vector<std::string> lines = SettingLines(TestSettings());
  for (const auto& [number, text] : changed) lines[static_cast<size_t>(number - 1)] = text;
  WriteFileBytes(kSettingsPath, SettingsText(lines));
}
void SetLine(int number, const std::string& text) { SetLines({{number, text}}); }

std::vector<LastOnRecord> Callers(size_t count) {
  std::vector<LastOnRecord> callers;
  for (size_t i = 0; i < count; ++i)
    callers.push_back({static_cast<int32_t>(100 + i), "Caller " + std::to_string(i), "Duluth, MN",
                       "28800", "11:52 pm", 0});
  return callers;
}

std::vector<LastOn120> Callers120(size_t count) {
  std::vector<LastOn120> callers;
  for (size_t i = 0; i < count; ++i)
    callers.push_back({static_cast<int32_t>(100 + i), "Caller " + std::to_string(i), "Duluth, MN",
                       33600, 0, 0, 0});
  return callers;
}

const std::vector<HistoryRecord> kDays = {{77, 7, 77, 7, 77, 7}, {38, 3, 7, 1, 12, 9}};

struct CronCase {
  const char* name;
  std::function<void()> setup;  // after the test BBS with old bulletins
  BinaryOptions options;        // the log is set by the test
  int code;
  std::string note;        // the line before the diagnostic, after "rororido: "
  std::string diagnostic;  // the last line, after "rororido: ", the label and the scratch folder
  std::string label = "";  // the setting the failing path came from
};

void PrintTo(const CronCase& c, std::ostream* os) { *os << c.name; }

// The settings that failing paths come from, as the diagnostics name them.
const char kDataDir[] = "DataDir (RORORIDO.CFG line 1)";
const char kBulletinName[] = "BulletinName (RORORIDO.CFG line 2)";

// A diagnostic's start, and the setting its path came from, if any.
const std::string kLabelled = R"(rororido: ((?:[A-Za-z]+ \(RORORIDO\.CFG line [0-9]+\): )?))";

const char kBySizes[] =
    "LASTON.DAT and HISTORY.DAT read as the 128- and 132-byte records of BBS versions 1.20 "
    "and later, by their sizes";
const char kSetTheVariable[] =
    "LASTON.DAT and HISTORY.DAT read as the 92- and 45-byte records of early BBS versions, as "
    "their sizes fit both layouts; a BBS of version 1.20 or later should set "
    "RORORIDO_RECORDS=1.20";
const char kAsAsked[] =
    "LASTON.DAT and HISTORY.DAT read as the 128- and 132-byte records of BBS versions 1.20 "
    "and later, as RORORIDO_RECORDS=1.20 asks";

std::vector<CronCase> CronCases() {
  return {
      {"a missing LASTON.DAT", [] { unlink("DATA/LASTON.DAT"); }, {}, 2, "",
       "/DATA/LASTON.DAT: No such file or directory", kDataDir},
      {"a missing LASTCALL.FD",
       [] {
         SetLine(8, "MAILER");
         unlink("MAILER/LASTCALL.FD");
       },
       {}, 2, "", "/MAILER/LASTCALL.FD: No such file or directory", "MailerDir (RORORIDO.CFG line 8)"},
      {"a missing data folder",
       [] {
         unlink("DATA/LASTON.DAT");
         unlink("DATA/HISTORY.DAT");
         rmdir("DATA");
       },
       {}, 3, "", "/DATA/LASTON.DAT: No such file or directory", kDataDir},
      {"a missing bulletin folder", [] { SetLine(2, "NOMISC\\LOGON1"); }, {}, 3, "",
       "/NOMISC/LOGON1.ASC: No such directory", kBulletinName},
      {"a read-only bulletin", [] { chmod("MISC/LOGON1.ANS", 0444); }, {}, 5, "",
       "/MISC/LOGON1.ANS: read-only file", kBulletinName},
      {"a folder for LASTON.DAT",
       [] {
         unlink("DATA/LASTON.DAT");
         mkdir("DATA/LASTON.DAT", 0777);
       },
       {}, 5, "", "/DATA/LASTON.DAT: not a regular file", kDataDir},
      {"CallerCount beyond the callers",
       [] {
         WriteFileBytes("DATA/LASTON.DAT", LastOnFile(Callers(10)));
         SetLine(11, "10");
       },
       {}, 100, "",
       "/DATA/LASTON.DAT holds 10 records; CallerCount 10 asks for record 10, the 11th"},
      {"one caller", [] { WriteFileBytes("DATA/LASTON.DAT", LastOnFile(Callers(1))); }, {}, 100,
       "", "/DATA/LASTON.DAT holds 1 record; CallerCount 6 asks for record 6, the 7th"},
      {"CallerCount 22",
       [] {
         WriteFileBytes("DATA/LASTON.DAT", LastOnFile(Callers(12)));
         SetLine(11, "22");
       },
       {}, 100, "",
       "/DATA/LASTON.DAT holds 12 records; CallerCount 22 asks for record 22, the 23rd"},
      {"a negative CallerCount", [] { SetLine(11, "-1"); }, {}, 100, "",
       "/DATA/LASTON.DAT holds 7 records; CallerCount -1 asks for record -1, but the first "
       "record is record 0"},
      {"CallerCount 65535 is -1", [] { SetLine(11, "65535"); }, {}, 100, "",
       "/DATA/LASTON.DAT holds 7 records; CallerCount -1 asks for record -1, but the first "
       "record is record 0"},
      {"a partial last caller",
       [] {
         WriteFileBytes("DATA/LASTON.DAT", LastOnFile(Callers(7)) + std::string(40, '\0'));
         SetLine(11, "7");
       },
       {}, 100, "",
       "/DATA/LASTON.DAT holds 7 records and 40 bytes left over (a record is 92 bytes); "
       "CallerCount 7 asks for record 7, the 8th"},
      {"an empty HISTORY.DAT", [] { WriteFileBytes("DATA/HISTORY.DAT", ""); }, {}, 100, "",
       "/DATA/HISTORY.DAT is empty; today's statistics ask for its last record, and there is "
       "none"},
      {"a partial last day",
       [] { WriteFileBytes("DATA/HISTORY.DAT", HistoryFile(kDays) + std::string(10, '\0')); },
       {}, 100, "",
       "/DATA/HISTORY.DAT holds 2 records and 10 bytes left over (a record is 45 bytes); "
       "today's statistics ask for its last record, record 2, the 3rd"},
      {"one mail call",
       [] {
         SetLine(8, "MAILER");
         WriteFileBytes("MAILER/LASTCALL.FD", LastCallFile({{"In", "Box", 1, 2, 3, 4}}));
       },
       {}, 100, "",
       "/MAILER/LASTCALL.FD holds 1 record; the To: mail line (the last outbound call) asks "
       "for record 1, the 2nd"},
      {"current records chosen by their sizes",
       [] {
         WriteFileBytes("DATA/LASTON.DAT", LastOn120File(Callers120(7)));
         WriteFileBytes("DATA/HISTORY.DAT", History120File(kDays));
         SetLine(11, "-1");
       },
       {}, 100, kBySizes,
       "/DATA/LASTON.DAT holds 7 records; CallerCount -1 asks for no caller at all; 0 asks for "
       "the newest one"},
      {"a partial current caller",
       [] {
         WriteFileBytes("DATA/LASTON.DAT", LastOn120File(Callers120(7)) + std::string(50, '\0'));
         WriteFileBytes("DATA/HISTORY.DAT", History120File(kDays));
         SetLine(11, "7");
       },
       {.env = {"RORORIDO_RECORDS=1.20"}}, 100, kAsAsked,
       "/DATA/LASTON.DAT holds 7 records and 50 bytes left over (a record is 128 bytes); "
       "CallerCount 7 asks for the newest 8 callers, and so for record 7, the 8th"},
      // A current BBS's LASTON.DAT of the morning, beside a history of 15
      // current days, which is also 44 early ones.
      {"an empty LASTON.DAT beside a history that fits both",
       [] {
         WriteFileBytes("DATA/LASTON.DAT", "");
         WriteFileBytes("DATA/HISTORY.DAT", History120File(std::vector<HistoryRecord>(15, kDays[1])));
       },
       {}, 100, kSetTheVariable, "/DATA/LASTON.DAT is empty; CallerCount 6 asks for record 6, the 7th"},
      {"early days read as current ones", [] {}, {.env = {"RORORIDO_RECORDS=1.20"}}, 100,
       kAsAsked,
       "/DATA/HISTORY.DAT holds 0 records and 90 bytes left over (a record is 132 bytes); "
       "today's statistics ask for its last record, record 0, the 1st"},
      // Thirty callers make a .ASC far longer than the log.
      {"a file-size limit",
       [] {
         WriteFileBytes("DATA/LASTON.DAT", LastOnFile(Callers(30)));
         SetLine(11, "29");
       },
       {.file_size_limit = 1024}, 101, "", "/MISC/LOGON1.ASC: File too large", kBulletinName},
      {"a word on line 11", [] { SetLine(11, "6x"); }, {}, 106, "",
       "/RORORIDO.CFG line 11: \"6x\" is not a number"},
      {"a word among blanks on line 11", [] { SetLine(11, " $G 7"); }, {}, 106, "",
       "/RORORIDO.CFG line 11 \" $G 7\": \"$G\" is not a number"},
      {"an empty line 11", [] { SetLine(11, ""); }, {}, 106, "",
       "/RORORIDO.CFG line 11 \"\" holds no number, so it was read from line 12: \"Y\" is not "
       "a number"},
      {"a blank line 11",
       [] { SetLines({{11, " \t"}, {12, ""}}); },
       {}, 106, "",
       "/RORORIDO.CFG line 11 \" \\x09\" holds no number, so it was read from line 13: \"Y\" is "
       "not a number"},
      {"a blank line 11 before a line of words",
       [] { SetLines({{11, ""}, {12, "Yes please"}}); },
       {}, 106, "",
       "/RORORIDO.CFG line 11 \"\" holds no number, so it was read from line 12 \"Yes "
       "please\": \"Yes\" is not a number"},
      {"a settings file that is a folder",
       [] {
         unlink(kSettingsPath);
         mkdir(kSettingsPath, 0777);
       },
       {}, 5, "", "/RORORIDO.CFG: not a regular file"},
      {"a settings file that nobody may read", [] { chmod(kSettingsPath, 0600); },
       {.as_nobody = true}, 5, "", "/RORORIDO.CFG: Permission denied"},
      {"no settings file", [] { unlink(kSettingsPath); }, {}, 2, "", ": no RORORIDO.CFG"},
  };
}

class CronLogTest : public ::testing::TestWithParam<CronCase> {};

TEST_P(CronLogTest, LinesEndWithLineFeedsAndTheLastNamesTheCause) {
  const CronCase& c = GetParam();
  if (c.options.as_nobody && !RunningAsRoot()) GTEST_SKIP() << "needs root to run as nobody";
  ScratchDir dir;
  WriteBbsWithOldBulletins();
  c.setup();
  BinaryOptions options = c.options;
  options.log = dir / kLog;
  BinaryRun run = RunBinary(options);
  if (c.options.as_nobody && run.exit_code == 127) GTEST_SKIP() << "nobody cannot reach the binary";
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, c.code);
  const std::string log = ReadFileBytes(kLog);
  const std::string label = c.label.empty() ? "" : c.label + ": ";
  EXPECT_EQ(CheckLog(log, c.code, c.note, label + dir.Path() + c.diagnostic), "") << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, CronLogTest, ::testing::ValuesIn(CronCases()),
                         [](const ::testing::TestParamInfo<CronCase>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p; ++p)
                             if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// However few descriptors the job may hold, a run that runs out of them
// says which file it could not open.
TEST(CronLogTest, TooFewDescriptorsNameTheFileNotOpened) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own checks need descriptors of their own";
#endif
  bool met = false;
  for (long limit = 4; limit <= 12; ++limit) {
    SCOPED_TRACE(limit);
    ScratchDir dir;
    WriteBbsWithOldBulletins();
    BinaryRun run = RunBinary({.open_files_limit = limit, .log = dir / kLog});
    EXPECT_EQ(run.signal, 0);
    if (run.exit_code != 4) continue;
    met = true;
    const std::string log = ReadFileBytes(kLog);
    std::vector<std::string> lines = Lines(log);
    ASSERT_FALSE(lines.empty());
    std::smatch named;
    ASSERT_TRUE(std::regex_match(lines.back(), named, std::regex(kLabelled + "(.*): Too many open files")))
        << log;
    EXPECT_TRUE(named[2].str().starts_with(dir.Path() + "/")) << log;
    EXPECT_TRUE(PathExists(named[2].str())) << log;
    EXPECT_EQ(CheckLog(log, 4, "", named[1].str() + named[2].str() + ": Too many open files"), "") << log;
  }
  EXPECT_TRUE(met) << "no descriptor limit gave run-time error 4";
}

// Standard output is no file: its failure names no folder.
TEST(CronLogTest, AFailureOfStandardOutputNamesNoFolder) {
  ScratchDir dir;
  WriteBbsWithOldBulletins();
  BinaryRun run = RunBinary(
      {.program = "/bin/sh", .args = {"-c", "exec \"$0\" --preview ASC >/dev/full", BinaryPath()}});
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_EQ(run.err, "rororido: standard output: No space left on device\n");
}

// The run in-process with the plain console, standard output and error
// both in a log, and the nth host call of a kind failing with `err`.
struct InProcess {
  Ending ending;
  bool fired = false;
  std::string log;
};

InProcess RunIntoLog(HostCall kind, int n, int err) {
  InProcess r;
  fflush(stdout);
  fflush(stderr);
  int saved_out = dup(1), saved_err = dup(2);
  int log = open(kLog, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  dup2(log, 1);
  dup2(log, 2);
  close(log);
  ConsoleSetBackends(MakePlainOutput(), MakeScriptedInput(""));
  {
    HostFault seam;
    seam.FailNth(kind, n, err);
    r.ending = RunCommand([] { RunBulletins(); });
    r.fired = seam.Fired();
  }
  FinishProcess(r.ending);
  fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  UseTestConsole();
  r.log = ReadFileBytes(kLog);
  return r;
}

// Every open and read of the run failing in turn with what no real run
// meets here: the run-time error of the code table, and a log that names
// the file of the failing call by its full path and the host's reason.
TEST(CronLogTest, HostFailuresFromTheSeamNameTheFileAndTheReason) {
  struct Case {
    HostCall kind;
    int err;
    int code;
  };
  for (const Case& c : std::initializer_list<Case>{
           {HostCall::kOpen, EMFILE, 4},
           {HostCall::kOpen, ENFILE, 4},
           {HostCall::kOpen, EROFS, 150},
           {HostCall::kOpen, ENXIO, 152},
           {HostCall::kRead, EIO, 162},
           {HostCall::kFsync, EIO, 162},
           {HostCall::kRename, EROFS, 150},
           {HostCall::kOpen, EOVERFLOW, EOVERFLOW},
           {HostCall::kRead, EBUSY, EBUSY},
       }) {
    bool failed = false;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(strerror(c.err)) + " at call " + std::to_string(n));
      ScratchDir dir;
      WriteBbsWithOldBulletins();
      InProcess r = RunIntoLog(c.kind, n, c.err);
      if (!r.fired) break;
      if (r.ending.kind != Ending::kRunError) continue;  // a probe that failed, passed over
      failed = true;
      EXPECT_EQ(r.ending.code, c.code);
      const std::string reason = std::string(": ") + strerror(c.err);
      std::vector<std::string> lines = Lines(r.log);
      ASSERT_FALSE(lines.empty());
      std::string last = lines.back();
      std::smatch named;
      ASSERT_TRUE(std::regex_match(last, named, std::regex(kLabelled + "(.*)")) &&
                  named[2].str().starts_with(dir.Path() + "/") && last.ends_with(reason))
          << r.log;
      std::string path = named[2].str().substr(0, named[2].str().size() - reason.size());
      EXPECT_TRUE(PathExists(path)) << path;
      EXPECT_EQ(CheckLog(r.log, c.code, "", named[1].str() + path + reason), "") << r.log;
    }
    EXPECT_TRUE(failed) << strerror(c.err);
  }
}

}  // namespace
