// The real binary's --preview in a scratch folder: what it shows through a
// pipe, its argument forms and failures, the warnings, and the page file.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include <algorithm>

#include "preview/preview_args.h"
#include "testing/preview_fixture.h"

namespace {

std::string Rows(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& r : rows) text += r + "\n";
  return text;
}
std::string Line(const char* piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// The sample .ANS as a caller with an ANSI terminal sees it.
const std::string kSampleAns = Rows({
    "┌" + Line("─", 78) + "┐",
    "│                               Dovizizidudi v1.3                              │",
    "└" + Line("─", 78) + "┘",
    "┌─────┐┌───────┐┌────────┐┌──────────────────────┐┌─────────────────────┐┌─────┐",
    "│ New ││   #   ││  Time  ││         Name         ││      Call From      ││ BPS │",
    "└─────┘└───────┘└────────┘└──────────────────────┘└─────────────────────┘└─────┘",
    "",
    "           1003   15:15   Juniper Ash             Grand Marais, MN 55604 14400",
    "            731   16:40   Loon Lake Larry         Ely, MN                19200",
    "              88   17:58   Dot Matrix              Cloquet, MN             1200",
    "   *       1185   18:12   Pixel Pirate            Hibbing, MN            33600",
    "            563   19:44   Buck Larrabee           Ashland, WI            16800",
    "              12   20:05   Sysop                   Local                  Local",
    "            977   21:31   Ingrid Halvorsen-Lunde  Two Harbors, MN         9600",
    "           1042   22:47   The Gray Modem          Superior, WI            2400",
    "   *       1186   23:20   Ozzie Bramble           Thunder Bay, ON        14400",
    "           1187   23:52   Marla Quickfoot         Duluth, MN             28800",
    "",
    "    Calls:  38  New Users:  3  Posts:  7  U/led: 12  D/led:  9  Feedback:  1",
    "",
    "Echo Mail Transfers",
    "",
    "  To: Iron Range Relay · Mesabi Net Gateway · 1:282/1045.2",
    "From: Northern Lights Hub · Duluth Echo Exchange · 1:282/1031.0",
    "[Pause] Press any key to continue...",
});

// Every file under the folder with its bytes, to see that nothing changed.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : ListDir(dir)) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      for (auto& f : Snapshot(path)) files.push_back(f);
    } else {
      files.push_back({path, ReadFileBytes(path)});
    }
  }
  return files;
}

TEST(PreviewRunTest, SampleBulletinThroughAPipe) {
  ScratchDir dir;
  ASSERT_TRUE(MakeSampleBbs());
  auto before = Snapshot(".");
  for (std::vector<std::string> args : {std::vector<std::string>{"ANS"}, {"--plain", "ANS"}, {"ans"},
                                        {"MISC\\LOGON1.ANS"}, {"./misc/logon1.ans"}, {dir / "MISC/LOGON1.ANS"}}) {
    BinaryRun run = Preview(args);
    EXPECT_EQ(run.exit_code, 0) << args.back();
    EXPECT_EQ(run.out, kSampleAns) << args.back();
    EXPECT_EQ(run.err, "") << "the sample gives no warning: " << args.back();
  }
  EXPECT_EQ(Snapshot("."), before) << "the preview only reads";
}

TEST(PreviewRunTest, AllThreeEachUnderItsHeading) {
  ScratchDir dir;
  ASSERT_TRUE(MakeSampleBbs());
  std::string asc = Preview({"ASC"}).out, ans = Preview({"ANS"}).out, avt = Preview({"AVT"}).out;
  EXPECT_NE(asc, ans);
  EXPECT_NE(ans, avt);
  EXPECT_NE(avt.find("│                               Visitorlist v1.3                               │\n"),
            std::string::npos);
  BinaryRun run = Preview({});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "== MISC\\LOGON1.ASC\n" + asc + "\n== MISC\\LOGON1.ANS\n" + ans + "\n== MISC\\LOGON1.AVT\n" + avt);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Preview({"--plain"}).out, run.out);
}

TEST(PreviewRunTest, ArgumentsThatDoNotFitShowTheUsage) {
  ScratchDir dir;
  ASSERT_TRUE(MakeSampleBbs());
  auto before = Snapshot(".");
  for (std::vector<std::string> args :
       {std::vector<std::string>{"ANS", "AVT"}, {"--html"}, {"--plain", "--plain"}, {"--html", "--plain", "ANS"}, {"--bogus"}, {""}, {"--html", "p.html", "ASC", "x"}}) {
    BinaryRun run = Preview(args);
    EXPECT_EQ(run.exit_code, 1) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_TRUE(run.err.starts_with("rororido: ")) << args[0] << ": " << run.err;
    EXPECT_TRUE(run.err.ends_with(kPreviewUsage)) << args[0] << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
  }
  EXPECT_EQ(Preview({"ANS", "--bogus"}).err,
            std::string("rororido: unrecognised option '--bogus'\n") + kPreviewUsage);
  EXPECT_EQ(Snapshot("."), before);
}

// Options after the name, and "--" before a name that looks like one.
TEST(PreviewRunTest, OptionsInAnyOrderAndANameAfterTheEndOfOptions) {
  ScratchDir dir;
  ASSERT_TRUE(MakeSampleBbs());
  BinaryRun first = Preview({"--plain", "ANS"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(Preview({"ANS", "--plain"}).out, first.out);
  WriteFileBytes("--plain", ReadFileBytes("MISC/LOGON1.ANS"));
  BinaryRun named = Preview({"--plain", "--", "--plain"});
  EXPECT_EQ(named.exit_code, 0) << named.err;
  EXPECT_EQ(named.out, first.out);
}

// Only "--preview" itself: every other first argument keeps its meaning.
TEST(PreviewRunTest, OtherFirstArgumentsAreNotThePreview) {
  ScratchDir dir;
  for (const char* first : {"--Preview", "--preview=ANS", "-preview", "--previewANS", "--preview "}) {
    BinaryRun run = RunBinary({.args = {first, "ANS"}});
    EXPECT_EQ(run.exit_code, 1) << first;
    EXPECT_EQ(run.out, "") << first;
    EXPECT_NE(run.err.find("\nUsage: rororido"), std::string::npos) << first;
  }
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
}

TEST(PreviewRunTest, MissingOrUnreadableFilesAreRunTimeErrors) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("DIR", 0777), 0);
  WriteFileBytes("plain.txt", "no settings needed\r\n");
  struct {
    std::vector<std::string> args;
    int code;
    std::string named;
  } cases[] = {
      {{}, 2, "RORORIDO.CFG: No such file or directory"},
      {{"ANS"}, 2, "RORORIDO.CFG: No such file or directory"},
      {{"--html", "p.html"}, 2, "RORORIDO.CFG: No such file or directory"},
      {{"./none.ans"}, 2, "none.ans: No such file or directory"},
      {{"nowhere\\x.ans"}, 3, "nowhere/x.ans: No such file or directory"},
      {{"DIR"}, 5, "DIR: not a regular file"},
  };
  for (const auto& c : cases) {
    BinaryRun run = Preview(c.args);
    std::string shown = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(run.exit_code, c.code) << shown;
    char message[32];
    std::snprintf(message, sizeof message, "Runtime error %03d at ", c.code);
    EXPECT_EQ(run.out.rfind(message, 0), 0u) << shown << ": " << run.out;
    EXPECT_EQ(run.err, "rororido: " + dir / c.named + "\n") << shown;
  }
  EXPECT_EQ(ListDir("."), (std::vector<std::string>{"DIR", "plain.txt"})) << "no page, no file left";
  BinaryRun path = Preview({"plain.txt"});
  EXPECT_EQ(path.exit_code, 0);
  EXPECT_EQ(path.out, "no settings needed\n");

  // The settings name the bulletins; a missing one ends the preview there.
  ASSERT_TRUE(MakeSampleBbs());
  ASSERT_EQ(unlink("MISC/LOGON1.AVT"), 0);
  BinaryRun run = Preview({});
  EXPECT_EQ(run.exit_code, 2);
  std::string shown = "== MISC\\LOGON1.ASC\n" + Preview({"ASC"}).out + "\n== MISC\\LOGON1.ANS\n" + Preview({"ANS"}).out;
  EXPECT_EQ(run.out.rfind(shown + "Runtime error 002 at ", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "rororido: " + dir / "MISC/LOGON1.AVT: No such file or directory\n");
}

TEST(PreviewRunTest, RowsWiderThanEightyColumnsAreListed) {
  ScratchDir dir;
  WriteFileBytes("wide.ans", "fits\r\n" + std::string(81, 'a') + "\r\n" + std::string(80, 'b') + "\r\n\r\n" +
                                 "|14" + std::string(79, 'c') + "|10de\r\n");
  BinaryRun run = Preview({"wide.ans"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err,
            "rororido: wide.ans: row 2 is 81 columns wide and wraps\n"
            "rororido: wide.ans: row 4 is 80 columns wide and its line end adds an empty row\n"
            "rororido: wide.ans: row 7 is 81 columns wide and wraps\n");
  EXPECT_EQ(run.out, Rows({"fits", std::string(80, 'a'), "a", std::string(80, 'b'), "", "",
                           std::string(79, 'c') + "d", "e"}));
}

// Callers with names and places of every length: the rows past 80 columns
// wrap, and the one of exactly 80 gives the caller an empty row after it;
// each is named, and the preview shows what the caller sees.
TEST(PreviewRunTest, CallerRowsOfEveryWidthAreJudged) {
  ScratchDir dir;
  std::vector<LastOnRecord> callers;
  for (int n = 1; n <= 36; ++n)
    callers.push_back({n * 2777, std::string(static_cast<size_t>(n), 'N'),
                       std::string(static_cast<size_t>(n * 30 / 36), 'C'), n % 2 ? "115200" : "Local", "23:59",
                       static_cast<uint8_t>(n % 2)});
  ASSERT_TRUE(MakeBbsOf(callers));
  for (const char* form : {"ASC", "ANS", "AVT"}) {
    BinaryRun run = Preview({form});
    EXPECT_EQ(run.exit_code, 0) << form;
    std::vector<std::string> rows;
    for (size_t at = 0, nl; (nl = run.out.find('\n', at)) != std::string::npos; at = nl + 1)
      rows.push_back(run.out.substr(at, nl - at));
    int empty_rows = 0, wraps = 0;
    for (size_t at = 0, nl; (nl = run.err.find('\n', at)) != std::string::npos; at = nl + 1) {
      std::string line = run.err.substr(at, nl - at);
      size_t row = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "rororido: MISC\\LOGON1.%*3s: row %zu is", &row), 1) << line;
      ASSERT_TRUE(row >= 1 && row < rows.size()) << line;
      if (line.find("wraps") != std::string::npos) {
        ++wraps;
      } else {
        ASSERT_NE(line.find(" is 80 columns wide and its line end adds an empty row"), std::string::npos) << line;
        ++empty_rows;
        EXPECT_EQ(rows[row - 1].size(), 80u) << form << " " << line;
        EXPECT_EQ(rows[row], "") << form << " " << line;
      }
    }
    EXPECT_EQ(empty_rows, 1) << form << "\n" << run.err;
    EXPECT_GT(wraps, 0) << form;
  }
}

// With the logon times of old ("03:15 pm") every caller row is 81 or 82
// columns wide, in all three bulletins.
TEST(PreviewRunTest, TwelveHourTimesMakeEveryCallerRowWrap) {
  ScratchDir dir;
  ASSERT_TRUE(MakeBbsOf({{1187, "Marla Quickfoot", "Duluth, MN", "28800", "11:52 pm", 0},
                         {12, "Sysop", "Local", "Local", "08:05 pm", 0},
                         {1003, "Juniper Ash", "Grand Marais, MN", "14400", "03:15 pm", 0}}));
  BinaryRun run = Preview({});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err,
            "rororido: MISC\\LOGON1.ASC: row 7 is 81 columns wide and wraps\n"
            "rororido: MISC\\LOGON1.ASC: row 9 is 82 columns wide and wraps\n"
            "rororido: MISC\\LOGON1.ASC: row 11 is 81 columns wide and wraps\n"
            "rororido: MISC\\LOGON1.ANS: row 8 is 81 columns wide and wraps\n"
            "rororido: MISC\\LOGON1.ANS: row 10 is 82 columns wide and wraps\n"
            "rororido: MISC\\LOGON1.ANS: row 12 is 81 columns wide and wraps\n"
            "rororido: MISC\\LOGON1.AVT: row 8 is 81 columns wide and wraps\n"
            "rororido: MISC\\LOGON1.AVT: row 10 is 82 columns wide and wraps\n"
            "rororido: MISC\\LOGON1.AVT: row 12 is 81 columns wide and wraps\n");
  // Each warning follows its own bulletin: with --html as well.
  EXPECT_EQ(Preview({"--html", "page.html"}).err, run.err);
}

TEST(PreviewRunTest, ThePageReplacesTheOldOneWholeAndNothingElseIsWritten) {
  ScratchDir dir;
  ASSERT_TRUE(MakeSampleBbs());
  ASSERT_EQ(mkdir("www", 0777), 0);
  WriteFileBytes("www/last.html", "old page");
  auto before = Snapshot(".");
  BinaryRun run = Preview({"--html", "www/last.html"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "") << "cron mails nothing";
  EXPECT_EQ(run.err, "");
  std::string page = ReadFileBytes("www/last.html");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(ListDir("www"), std::vector<std::string>{"last.html"}) << "no temporary file left";
  for (auto& f : before)
    if (f.first == "./www/last.html") f.second = page;
  EXPECT_EQ(Snapshot("."), before) << "nothing but the page changed";
  EXPECT_EQ(Preview({"--plain", "--html", "www/one.html", "ans"}).exit_code, 0);
  EXPECT_NE(ReadFileBytes("www/one.html"), page);

  // A page that cannot be replaced: the old one stays.
  chmod("www/last.html", 0444);
  BinaryRun locked = Preview({"--html", "www/last.html"});
  EXPECT_EQ(locked.exit_code, 5);
  EXPECT_EQ(ReadFileBytes("www/last.html"), page);
  BinaryRun nowhere = Preview({"--html", "no/such/page.html"});
  EXPECT_EQ(nowhere.exit_code, 3);
  // A bulletin missing: no half a page.
  ASSERT_EQ(unlink("MISC/LOGON1.AVT"), 0);
  std::string one = ReadFileBytes("www/one.html");
  BinaryRun missing = Preview({"--html", "www/one.html"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(ReadFileBytes("www/one.html"), one);
  EXPECT_EQ(ListDir("www"), (std::vector<std::string>{"last.html", "one.html"}));
}

TEST(PreviewRunTest, CallersNamesNeverBecomeMarkup) {
  ScratchDir dir;
  ASSERT_TRUE(MakeBbsOf({{7, "<script>x()</script>", "Tom & Jerry's <b>", "2400", "21:12", 1},
                         {8, "</pre><img src=x>", "\"quoted\" &amp;", "9600", "21:13", 0}}));
  ASSERT_EQ(Preview({"--html", "page.html"}).exit_code, 0);
  std::string page = ReadFileBytes("page.html");
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;x()&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("Tom &amp; Jerry's &lt;b&gt;"), std::string::npos);
  EXPECT_NE(page.find("&lt;/pre&gt;&lt;img src=x&gt;"), std::string::npos);
  EXPECT_NE(page.find("\"quoted\" &amp;amp;"), std::string::npos);
}

// Runs the preview with standard output on a pipe nobody reads, or on a
// full device; its exit code.
int PreviewInto(const char* where) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    int out = where ? open(where, O_WRONLY) : fds[1];
    dup2(out, 1);
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    execl(BinaryPath().c_str(), BinaryPath().c_str(), "--preview", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PreviewRunTest, AReaderThatWentAwayIsNoFailureAFullDiskIs) {
  ScratchDir dir;
  ASSERT_TRUE(MakeSampleBbs());
  EXPECT_EQ(PreviewInto(nullptr), 0);
  EXPECT_EQ(PreviewInto("/dev/full"), 101);
}

// SIGTERM while the preview waits on a slow reader ends it as Break ends
// every command.
TEST(PreviewRunTest, BreakEndsThePreviewWith255) {
  ScratchDir dir;
  std::string big;
  for (int i = 0; i < 6000; ++i) big += "|14a row of a long bulletin, |10number " + std::to_string(i) + "\r\n";
  WriteFileBytes("big.ans", big);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    execl(BinaryPath().c_str(), BinaryPath().c_str(), "--preview", "big.ans", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // Its first bytes: it runs, with its handlers, and then fills the pipe.
  char buf[4096];
  ASSERT_GT(read(fds[0], buf, sizeof buf), 0);
  kill(pid, SIGTERM);
  while (read(fds[0], buf, sizeof buf) > 0) {
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

// Multi-page bulletins, as sysops draw them: every page shows, each under
// the separator row of the clear that ended the one before.
// A file of the sysop's own, in each form: ^L clears as that form's
// terminal does, concealed text is hidden, and a name typed in UTF-8 heads
// the page as typed.
TEST(PreviewRunTest, AFilesFormDecidesItsFormFeedAndItsNameShowsAsTyped) {
  ScratchDir dir;
  WriteFileBytes("blue.ans", "\x1b[44m\x0Cx\r\n\x1b[0;8mSECRET\x1b[0m.");
  WriteFileBytes("blue.avt", "\x1b[44m\x0Cx");
  WriteFileBytes("Gr\xC3\xBC\xC3\x9F" "e.ans", "hello");
  ASSERT_EQ(Preview({"--html", "ans.html", "blue.ans"}).exit_code, 0);
  std::string ans = ReadFileBytes("ans.html");
  EXPECT_NE(ans.find("<span class=\"b1\">x "), std::string::npos) << "x on blue:\n" << ans;
  EXPECT_EQ(ans.find("SECRET"), std::string::npos);
  BinaryRun plain = Preview({"--plain", "blue.ans"});
  EXPECT_EQ(plain.out.find("SECRET"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("      ."), std::string::npos) << plain.out;
  ASSERT_EQ(Preview({"--html", "avt.html", "blue.avt"}).exit_code, 0);
  std::string avt = ReadFileBytes("avt.html");
  EXPECT_NE(avt.find("<span class=\"f3\">x</span>"), std::string::npos) << "x cyan on black:\n" << avt;

  BinaryRun named = Preview({"--html", "named.html", "Gr\xC3\xBC\xC3\x9F" "e.ans"});
  ASSERT_EQ(named.exit_code, 0) << named.err;
  std::string page = ReadFileBytes("named.html");
  for (const char* tag : {"title", "h1", "h2"})
    EXPECT_NE(page.find(std::string("<") + tag + ">Gr\xC3\xBC\xC3\x9F" "e.ans</" + tag + ">"), std::string::npos)
        << tag << ":\n" << page;
  // A name of bytes that are not UTF-8 shows as code page 437.
  WriteFileBytes("caf\x82.ans", "hello");
  ASSERT_EQ(Preview({"--html", "cp437.html", "caf\x82.ans"}).exit_code, 0);
  EXPECT_NE(ReadFileBytes("cp437.html").find("<h2>caf\xC3\xA9.ans</h2>"), std::string::npos);
}

TEST(PreviewRunTest, EveryPageOfATwoPageBulletin) {
  ScratchDir dir;
  std::string sep = Line("─", 80);
  WriteFileBytes("two.ans", "\x1b[0m\x1b[2J\x1b[1;33mPage one\r\n\x1b[0mfirst@9\x1b[2J\x1b[HPage two\r\nsecond\r\n");
  WriteFileBytes("two.avt", "\x0C\x16\x01\x0EPage one\r\n\x16\x01\x07" "first\r\n@9\x0CPage two\r\nsecond\r\n");
  const std::string pause = "[Pause] Press any key to continue...";
  for (const char* name : {"two.ans", "two.avt"}) {
    BinaryRun run = Preview({"--plain", name});
    EXPECT_EQ(run.exit_code, 0) << name;
    EXPECT_EQ(run.out, Rows({"Page one", "first", pause, sep, "Page two", "second"})) << name;
    EXPECT_EQ(run.err, "") << name;
  }
}

TEST(PreviewRunTest, AFullRowEndedByALineEndIsWarned) {
  ScratchDir dir;
  std::string frame = "\xDA" + std::string(78, '\xC4') + "\xBF\r\n";
  WriteFileBytes("full.ans", "|14" + std::string(80, '=') + "\r\n" + frame + "next\r\n");
  BinaryRun run = Preview({"full.ans"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, Rows({std::string(80, '='), "", "┌" + Line("─", 78) + "┐", "", "next"}));
  EXPECT_EQ(run.err, "rororido: full.ans: row 1 is 80 columns wide and its line end adds an empty row\n")
      << "a frame row fills its row on purpose";
}

TEST(PreviewRunTest, RowsBeyondTheScrollbackAreCounted) {
  ScratchDir dir;
  std::string rows;
  for (int i = 1; i <= 10050; ++i) rows += "row " + std::to_string(i) + "\r\n";
  WriteFileBytes("tall.ans", rows);
  BinaryRun run = Preview({"tall.ans"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "rororido: tall.ans: the first 51 rows are left out (the preview keeps the last 10000)\n");
  EXPECT_EQ(run.out.rfind("row 52\nrow 53\n", 0), 0u);
  EXPECT_EQ(run.out.substr(run.out.size() - 10), "row 10050\n");
}

// The preview started with standard output and error to files.
pid_t StartPreview(const std::string& bulletin) {
  pid_t pid = fork();
  if (pid == 0) {
    int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    execl(BinaryPath().c_str(), BinaryPath().c_str(), "--preview", bulletin.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// How a process ended, and its peak resident memory in KiB.
struct Ended {
  int status = 0;
  long peak_kib = 0;
};
Ended WaitFor(pid_t pid) {
  Ended e;
  rusage usage{};
  while (wait4(pid, &e.status, 0, &usage) < 0 && errno == EINTR) {
  }
  e.peak_kib = usage.ru_maxrss;
  return e;
}

// A bulletin of `size` bytes, sparse but for its tail: 12000 rows of text,
// more than the preview keeps, so that its screen is the tail's alone.
std::string TailRows() {
  std::string tail;
  for (int i = 0; i < 12000; ++i) tail += "|14row |10" + std::to_string(i) + " |11of the tail\r\n";
  return tail;
}
void WriteSparseBulletin(const std::string& name, off_t size, const std::string& tail) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())),
            static_cast<ssize_t>(tail.size()));
  close(fd);
}

constexpr off_t kGiB = off_t{1} << 30;

// A bulletin of gigabytes is read a buffer at a time: the preview takes no
// more memory than for the rows it keeps.
TEST(PreviewRunTest, AMultiGigabyteBulletinTakesTheMemoryOfASmallOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers keep freed memory for a while: resident memory says nothing there";
#endif
  ScratchDir dir;
  std::string tail = TailRows();
  WriteFileBytes("small.ans", tail);
  WriteSparseBulletin("big.ans", 2 * kGiB + 12345, tail);
  Ended small = WaitFor(StartPreview("small.ans"));
  ASSERT_TRUE(WIFEXITED(small.status) && WEXITSTATUS(small.status) == 0);
  std::string small_out = ReadFileBytes("out");
  Ended big = WaitFor(StartPreview("big.ans"));
  ASSERT_TRUE(WIFEXITED(big.status) && WEXITSTATUS(big.status) == 0);
  EXPECT_TRUE(ReadFileBytes("out") == small_out) << "the same last rows";
  EXPECT_NE(ReadFileBytes("err").find("rows are left out"), std::string::npos);
  EXPECT_LT(big.peak_kib - small.peak_kib, 16 * 1024) << small.peak_kib << " KiB for the small one, "
                                                       << big.peak_kib << " KiB for the big one";
}

// What the process has read so far, from /proc.
long BytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// Break while the preview reads a bulletin of gigabytes ends it as Break
// ends every command, long before the end of the file.
TEST(PreviewRunTest, BreakDuringTheReadOfAHugeBulletinEndsItWith255) {
  ScratchDir dir;
  WriteSparseBulletin("huge.ans", 64 * kGiB, "the end\r\n");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    pid_t pid = StartPreview("huge.ans");
    // Well into the read: its handlers are in place.
    for (int i = 0; i < 6000 && BytesRead(pid) < (64 << 20); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(BytesRead(pid), 64 << 20) << strsignal(sig);
    kill(pid, sig);
    // A generous bound, far beyond a second, and far short of the read of
    // 64 GiB.
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 6000 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << strsignal(sig) << ": still reading a minute after Break";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(sig);
    EXPECT_EQ(WEXITSTATUS(status), 255) << strsignal(sig);
    EXPECT_EQ(ReadFileBytes("out"), "") << strsignal(sig);
  }
}

}  // namespace
