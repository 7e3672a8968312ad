// Tests of the bulletin run: the progress screen, the settings it reads,
// and failures that leave every unfinished bulletin as it was.
#include "bulletin/run_bulletins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "base/maker.h"
#include "base/signals.h"
#include "console/console.h"
#include "testing/bbs_fixture.h"
#include "testing/host_fault.h"

namespace {

class RunTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  TestBbs bbs;

  // The folder of the bulletins, to see that nothing else is left there.
  void ExpectOldBulletinsOnly() {
    EXPECT_EQ(ReadBulletins(), (Bulletins{"old plain\r\n", "old ansi\r\n", "old avatar\r\n"}));
    EXPECT_EQ(ListDir(dir / "MISC"),
              (std::vector<std::string>{"LOGON1.ANS", "LOGON1.ASC", "LOGON1.AVT"}));
  }
};

TEST_F(RunTest, ProgressScreenAndFinalColour) {
  bbs.Write();
  Ending e = RunBulletinsInProcess();
  ASSERT_EQ(e.kind, Ending::kEnd) << e.detail;
  EXPECT_EQ(e.code, 0);
  const Screen& s = ConsoleScreen();
  const std::string rows[] = {
      "\xB0\xB1\xB2\xB1\xB0 Dovizizidudi v1.3 " + std::string(kAuthorshipNotice),
      "",
      "",
      "\xFE Reading DATA\\LASTON.DAT : Done.",
      "\xFE Writing MISC\\LOGON1.ASC : Done.",
      "\xFE Writing MISC\\LOGON1.ANS : Done.",
      "\xFE Writing MISC\\LOGON1.AVT : Done.",
      "",
      "",
      std::string(kBoardLine),
      "Call us for more Renegade utilities & doors!",
      "",
      "",
  };
  for (int r = 1; r <= 13; ++r) EXPECT_EQ(TrimmedRow(s, r), rows[r - 1]) << "row " << r;
  // The marks are steady white once each step is done; the banner's colours.
  for (int r = 4; r <= 7; ++r) {
    EXPECT_EQ(s.cells[r - 1][0].attr, 15) << r;
    EXPECT_EQ(s.cells[r - 1][2].attr, 10) << r;
  }
  EXPECT_EQ(s.cells[0][0].attr, 9);
  EXPECT_EQ(s.cells[0][6].attr, 15);
  EXPECT_EQ(s.cells[0][24].attr, 7);
  EXPECT_EQ(s.cells[3][28].attr, 12);  // "Done."
  EXPECT_EQ(s.cells[9][0].attr, 12);
  EXPECT_EQ(s.attr, 7);
  EXPECT_EQ(s.y, 13);
  EXPECT_EQ(s.x, 1);
}

TEST_F(RunTest, DataDirWithTrailingBackslashGivesADoubledSeparator) {
  bbs.settings.DataDir = "DATA\\";
  bbs.Write();
  Ending e = RunBulletinsInProcess();
  EXPECT_EQ(e.code, 0) << e.detail;
  EXPECT_EQ(TrimmedRow(4), "\xFE Reading DATA\\\\LASTON.DAT : Done.");
}

TEST_F(RunTest, FailuresKeepThePreviousBulletinsAndLeaveNoTemporaryFile) {
  struct Case {
    const char* name;
    std::function<void(TestBbs&)> setup;
    int code;
    int blinking_row;  // the progress row left blinking, 0 before the banner
  };
  const Case cases[] = {
      {"missing data directory", [](TestBbs& b) { b.settings.DataDir = "NOWHERE"; }, 3, 0},
      {"missing LASTON.DAT", [](TestBbs&) { ::unlink("DATA/LASTON.DAT"); }, 2, 0},
      {"missing HISTORY.DAT", [](TestBbs&) { ::unlink("DATA/HISTORY.DAT"); }, 2, 0},
      {"empty HISTORY.DAT", [](TestBbs&) { WriteFileBytes("DATA/HISTORY.DAT", ""); }, 100, 0},
      {"partial HISTORY.DAT",
       [](TestBbs& b) {
         WriteFileBytes("DATA/HISTORY.DAT", HistoryFile(b.days) + std::string(44, '\0'));
       },
       100, 0},
      {"CallerCount beyond the records", [](TestBbs& b) { b.settings.CallerCount = "7"; }, 100,
       5},
      {"negative CallerCount", [](TestBbs& b) { b.settings.CallerCount = "-1"; }, 100, 5},
      {"CallerCount 65535 is -1", [](TestBbs& b) { b.settings.CallerCount = "65535"; }, 100, 5},
      {"word on line 11", [](TestBbs& b) { b.settings.CallerCount = "six"; }, 106, 4},
      {"digit and letter on line 11", [](TestBbs& b) { b.settings.CallerCount = "6x"; }, 106,
       4},
      {"empty line 11 takes line 12",
       [](TestBbs& b) { b.settings.CallerCount = ""; }, 106, 4},
      {"LASTCALL.FD with one record",
       [](TestBbs& b) {
         b.settings.MailerDir = "MAILER";
         WriteFileBytes("MAILER/LASTCALL.FD", LastCallFile({b.mail[0]}));
       },
       100, 5},
      {"missing LASTCALL.FD",
       [](TestBbs& b) {
         b.settings.MailerDir = "MAILER";
         ::unlink("MAILER/LASTCALL.FD");
       },
       2, 5},
      {"MailerDir none", [](TestBbs& b) { b.settings.MailerDir = "none"; }, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBbs fresh;
    fresh.Write();
    WriteOldBulletins();
    c.setup(fresh);
    WriteFileBytes("RORORIDO.CFG", SettingsFile(fresh.settings));
    Ending e = RunBulletinsInProcess();
    EXPECT_EQ(e.kind, Ending::kRunError);
    EXPECT_EQ(e.code, c.code) << e.detail;
    ExpectOldBulletinsOnly();
    const Screen& s = ConsoleScreen();
    if (c.blinking_row == 0) {
      EXPECT_FALSE(s.taken);
    } else {
      EXPECT_EQ(s.cells[c.blinking_row - 1][0].attr, 12 | kBlink);
      EXPECT_TRUE(TrimmedRow(s, c.blinking_row).ends_with(" :"));
      EXPECT_EQ(s.y, c.blinking_row);
    }
  }
}

TEST_F(RunTest, ReadOnlyBulletinFailsBeforeAnyInputIsRead) {
  bbs.Write();
  WriteOldBulletins();
  ::chmod("MISC/LOGON1.AVT", 0444);
  // A missing LASTON.DAT would give 2; the bulletins are checked first.
  ::unlink("DATA/LASTON.DAT");
  Ending e = RunBulletinsInProcess();
  EXPECT_EQ(e.code, 5) << e.detail;
  ExpectOldBulletinsOnly();
}

TEST_F(RunTest, MissingBulletinFolderFailsWith3) {
  bbs.settings.BulletinName = "NOFOLDER\\LOGON1";
  bbs.Write();
  Ending e = RunBulletinsInProcess();
  EXPECT_EQ(e.code, 3) << e.detail;
  EXPECT_FALSE(PathExists(dir / "NOFOLDER"));
}

TEST_F(RunTest, FailedReplacementKeepsThatBulletinAndTheLaterOnes) {
  bbs.Write();
  WriteOldBulletins();
  HostFault fault;
  fault.FailNth(HostCall::kRename, 2, EIO);  // the .ANS file's replacement
  Ending e = RunBulletinsInProcess();
  EXPECT_EQ(e.code, 162) << e.detail;
  Bulletins b = ReadBulletins();
  EXPECT_TRUE(b.asc.starts_with("@7\xDA"));
  EXPECT_EQ(b.ans, "old ansi\r\n");
  EXPECT_EQ(b.avt, "old avatar\r\n");
  EXPECT_EQ(ListDir(dir / "MISC"),
            (std::vector<std::string>{"LOGON1.ANS", "LOGON1.ASC", "LOGON1.AVT"}));
}

// Raises Break as the run redraws a progress row, just before the row's
// bulletin is closed.
class BreakAtRow : public ConsoleOutput {
 public:
  explicit BreakAtRow(int row) : row_(row) {}
  void Show(const Screen& screen, const ConsoleChange& change) override {
    if (change.written == "\xFE " && screen.y == row_) RaiseBreak();
  }
  void Bell() override {}
  void Sleep(int) override {}
  void Finish(const Screen&, std::string_view) override {}

 private:
  int row_;
};

TEST_F(RunTest, BreakBeforeACloseKeepsThatBulletin) {
  bbs.Write();
  WriteOldBulletins();
  ClearBreak();
  ConsoleSetBackends(std::make_unique<BreakAtRow>(6), MakeScriptedInput(""));
  Ending e = RunCommand([] { RunBulletins(); });
  EXPECT_EQ(e.kind, Ending::kBreak);
  EXPECT_EQ(e.code, 255);
  Bulletins b = ReadBulletins();
  EXPECT_TRUE(b.asc.starts_with("@7\xDA"));
  EXPECT_TRUE(b.asc.ends_with("@9\r\n"));
  EXPECT_EQ(b.ans, "old ansi\r\n");
  EXPECT_EQ(b.avt, "old avatar\r\n");
  EXPECT_EQ(ListDir(dir / "MISC"),
            (std::vector<std::string>{"LOGON1.ANS", "LOGON1.ASC", "LOGON1.AVT"}));
  EXPECT_TRUE(ScreenRow(ConsoleScreen(), 6).starts_with("\xFE ^C"));
}

TEST_F(RunTest, ShortSettingsFileReadsEmptyValues) {
  // Two lines only: CallerCount 0, no stats, no pause, mail lines from the
  // directory "" + "\LASTCALL.FD", which is the root's and missing.
  bbs.Write();
  WriteFileBytes("RORORIDO.CFG", SettingsFile(std::vector<std::string>{"DATA", "MISC\\LOGON1"}));
  Ending e = RunBulletinsInProcess();
  EXPECT_EQ(e.kind, Ending::kRunError);
  EXPECT_EQ(e.code, 2) << e.detail;
  EXPECT_EQ(TrimmedRow(4), "\xFE Reading DATA\\LASTON.DAT : Done.");
}

// The real program in a scratch folder.
class BinaryTest : public RunTest {};

TEST_F(BinaryTest, RunWritesTheScreenAndTheBulletins) {
  bbs.Write();
  ASSERT_EQ(RunBulletinsInProcess().code, 0);
  Bulletins in_process = ReadBulletins();
  WriteOldBulletins();
  BinaryRun run = RunBinary({});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "\u2591\u2592\u2593\u2592\u2591 Dovizizidudi v1.3 " + std::string(kAuthorshipNotice) +
                "\n\n\n"
                "\u25A0 Reading DATA\\LASTON.DAT : Done.\n"
                "\u25A0 Writing MISC\\LOGON1.ASC : Done.\n"
                "\u25A0 Writing MISC\\LOGON1.ANS : Done.\n"
                "\u25A0 Writing MISC\\LOGON1.AVT : Done.\n"
                "\n\n" +
                std::string(kBoardLine) +
                "\n"
                "Call us for more Renegade utilities & doors!\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadBulletins(), in_process);
}

TEST_F(BinaryTest, MissingInputEndsWithItsRunTimeError) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    int code;
  };
  const Case cases[] = {
      {"missing data directory", [] { std::filesystem::remove_all("DATA"); }, 3},
      {"missing LASTON.DAT", [] { ::unlink("DATA/LASTON.DAT"); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs.Write();
    WriteOldBulletins();
    c.setup();
    BinaryRun run = RunBinary({});
    EXPECT_EQ(run.exit_code, c.code);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\\.\n",
                  c.code);
    EXPECT_TRUE(std::regex_match(run.out, std::regex(expected))) << run.out;
    EXPECT_NE(run.err.find("LASTON.DAT"), std::string::npos) << run.err;
    ExpectOldBulletinsOnly();
  }
}

// Settings saved by any editor give the same three bulletins: CR LF, LF,
// either without its last line end, each with a byte order mark too.
TEST_F(BinaryTest, SettingsWithAnyLineEndsGiveTheSameBulletins) {
  bbs.settings.MailerDir = "MAILER";
  bbs.Write();
  ASSERT_EQ(RunBinary({}).exit_code, 0);
  const Bulletins reference = ReadBulletins();
  const std::string crlf = SettingsFile(bbs.settings);
  std::string lf = crlf;
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"CR LF", crlf},
      {"LF", lf},
      {"CR LF without the last", crlf.substr(0, crlf.size() - 2)},
      {"LF without the last", lf.substr(0, lf.size() - 1)},
      {"a byte order mark and CR LF", bom + crlf},
      {"a byte order mark and LF", bom + lf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteOldBulletins();
    WriteFileBytes("RORORIDO.CFG", c.bytes);
    BinaryRun run = RunBinary({});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBulletins(), reference);
  }
}

// A path that fails names the setting it came from, in one form; an empty
// setting shows as it is.
TEST_F(BinaryTest, FailingPathsNameTheirSetting) {
  struct Case {
    const char* what;
    std::function<void(Settings&)> change;
    int code;
    std::string line;  // {dir} is the folder
  };
  const Case cases[] = {
      {"DataDir", [](Settings& s) { s.DataDir = "NODATA"; }, 3,
       "DataDir (RORORIDO.CFG line 1): {dir}/NODATA/LASTON.DAT: No such file or directory"},
      {"an empty DataDir", [](Settings& s) { s.DataDir = ""; }, 2,
       "DataDir (RORORIDO.CFG line 1): /LASTON.DAT: No such file or directory"},
      {"BulletinName", [](Settings& s) { s.BulletinName = "NOMISC\\LOGON1"; }, 3,
       "BulletinName (RORORIDO.CFG line 2): {dir}/NOMISC/LOGON1.ASC: No such directory"},
      {"MailerDir", [](Settings& s) { s.MailerDir = "NOMAIL"; }, 3,
       "MailerDir (RORORIDO.CFG line 8): {dir}/NOMAIL/LASTCALL.FD: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestBbs changed;
    c.change(changed.settings);
    changed.Write();
    BinaryRun run = RunBinary({});
    EXPECT_EQ(run.exit_code, c.code);
    std::string line = c.line;
    if (size_t at = line.find("{dir}"); at != std::string::npos) line.replace(at, 5, dir.Path());
    EXPECT_EQ(run.err, "rororido: " + line + "\n");
  }
}

}  // namespace
