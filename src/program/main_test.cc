// The real binary: command dispatch and the missing-settings message.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "testing/support.h"

namespace {

constexpr char kMissingScreen[] =
    "File Not Found: RORORIDO.CFG\n"
    "Type 'RORORIDO /C' at DOS prompt.\n";

// The screen the sysop at the console reads, and an exit code and one line on
// standard error that a cron job sees.
TEST(MainTest, NoSettingsFileShowsTheMessageAndEndsWithTwo) {
  ScratchDir dir;
  // Anything that is not a command form asks for a run.
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"/CX"}, {"/c "}, {"/u2"}, {"C"}, {""}, {"/x", "/C"}, {"/X", "--bogus"}}) {
    BinaryRun run = RunBinary({.args = args});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, kMissingScreen) << (args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(run.err, "rororido: " + dir.Path() + ": no RORORIDO.CFG\n");
  }
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
}

// As cron runs a job: the log holds the screen and one line after it.
TEST(MainTest, SettingsThatCannotBeReadEndSoThatCronSeesIt) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> plant;
    int code;
    std::string line;  // after "rororido: " and the folder
  };
  const Case cases[] = {
      {"missing", [](const ScratchDir&) {}, 2, ": no RORORIDO.CFG"},
      {"a link to nothing",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("GONE.CFG", (d / "RORORIDO.CFG").c_str()), 0); }, 2,
       ": no RORORIDO.CFG"},
      {"a folder", [](const ScratchDir& d) { mkdir((d / "RORORIDO.CFG").c_str(), 0777); }, 5,
       "/RORORIDO.CFG: not a regular file"},
      {"a FIFO", [](const ScratchDir& d) { mkfifo((d / "RORORIDO.CFG").c_str(), 0666); }, 5,
       "/RORORIDO.CFG: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    c.plant(dir);
    std::string log = dir.Path() + ".log";
    BinaryRun run = RunBinary({.log = log});
    EXPECT_EQ(run.exit_code, c.code);
    EXPECT_EQ(ReadFileBytes(log), std::string(kMissingScreen) + "rororido: " + dir.Path() + c.line + "\n");
    unlink(log.c_str());
  }
}

// Each form runs its own command to its normal end: the editor quits after
// writing the default settings, the converter is answered No.
TEST(MainTest, CommandFormsDoNotShowTheMessage) {
  struct Case {
    const char* command;
    const char* keys;
    std::vector<std::string> left;  // the folder afterwards
  };
  for (const Case& c : std::initializer_list<Case>{{"/C", "q", {"RORORIDO.CFG"}},
                                                   {"/c", "q", {"RORORIDO.CFG"}},
                                                   {"/U", "n", {}},
                                                   {"/u", "n", {}}}) {
    ScratchDir dir;
    BinaryRun run = RunBinary({.args = {c.command}, .input = c.keys});
    EXPECT_EQ(run.out.find("File Not Found"), std::string::npos) << c.command;
    EXPECT_EQ(run.exit_code, 0) << c.command;
    EXPECT_EQ(run.signal, 0) << c.command;
    EXPECT_EQ(run.err, "") << c.command;
    EXPECT_EQ(ListDir(dir.Path()), c.left) << c.command;
  }
}

TEST(MainTest, UnreadableSettingsFileShowsTheMessageAndEndsWithFive) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to run as nobody";
  ScratchDir dir;
  WriteFileBytes(dir / "RORORIDO.CFG", "C:\\RG\\DATA\r\n");
  chmod((dir / "RORORIDO.CFG").c_str(), 0200);
  BinaryRun run = RunBinary({.as_nobody = true});
  if (run.exit_code == 127) GTEST_SKIP() << "the binary is not reachable by nobody here";
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.out, kMissingScreen);
  EXPECT_EQ(run.err, "rororido: " + dir.Path() + "/RORORIDO.CFG: Permission denied\n");
}

// Too few descriptors says nothing about the settings file: the run and the
// editor end with run-time error 4, so that cron sees it, instead of the
// missing-settings message or a file of defaults.
TEST(MainTest, AProbeThatFailsForAnotherReasonEndsWithItsError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own checks need descriptors of their own";
#endif
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool settings;  // a settings file is there
  };
  for (const Case& c : {Case{"a run", {}, true}, Case{"the editor", {"/C"}, true},
                        Case{"the editor without settings", {"/C"}, false}}) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string settings = "C:\\RG\\DATA\r\n";
    if (c.settings) WriteFileBytes(dir / "RORORIDO.CFG", settings);
    // Standard input, output and error, and the two of the Break pipe.
    BinaryRun run = RunBinary({.args = c.args, .input = "q", .open_files_limit = 5});
    EXPECT_EQ(run.exit_code, 4) << run.out << run.err;
    EXPECT_NE(run.out.find("Runtime error 004 at "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("File Not Found"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Too many open files"), std::string::npos) << run.err;
    EXPECT_EQ(ListDir(dir.Path()), c.settings ? std::vector<std::string>{"RORORIDO.CFG"}
                                              : std::vector<std::string>{});
    if (c.settings) {
      EXPECT_EQ(ReadFileBytes(dir / "RORORIDO.CFG"), settings);
    }
  }
}

}  // namespace
