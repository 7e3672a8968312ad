// The real binary's help and version: their text and exit code, that they
// neither read nor write a file, and that every other form keeps its meaning.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/support.h"
#include "testing/tmux.h"

namespace {

const std::vector<std::string> kHelpForms = {"--help", "-h", "/?"};
const std::vector<std::string> kInfoForms = {"--help", "-h", "/?", "--version"};

constexpr char kMissingScreen[] =
    "File Not Found: RORORIDO.CFG\n"
    "Type 'RORORIDO /C' at DOS prompt.\n";

// A folder as a sysop has it: settings, BBS files and bulletins, every time
// stamp in the past, so that a read shows in the access time.
void MakeBbsFolder(const ScratchDir& dir) {
  mkdir((dir / "DATA").c_str(), 0777);
  mkdir((dir / "MISC").c_str(), 0777);
  WriteFileBytes(dir / "RORORIDO.CFG",
                 "DATA\r\nMISC\\LOGON1\r\n14\r\n10\r\n11\r\n09\r\n13\r\nNO\r\n11\r\n09\r\n0\r\n"
                 "Y\r\nY\r\nY\r\n");
  WriteFileBytes(dir / "DATA/LASTON.DAT", std::string(92, 'L'));
  WriteFileBytes(dir / "DATA/HISTORY.DAT", std::string(45, 'H'));
  for (const char* ext : {"ASC", "ANS", "AVT"})
    WriteFileBytes(dir / (std::string("MISC/LOGON1.") + ext), std::string("old ") + ext);
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  timespec times[2] = {{now.tv_sec - 2 * 86400, 0}, {now.tv_sec - 86400, 0}};
  for (const char* name : {"RORORIDO.CFG", "DATA/LASTON.DAT", "DATA/HISTORY.DAT", "MISC/LOGON1.ASC",
                           "MISC/LOGON1.ANS", "MISC/LOGON1.AVT", "DATA", "MISC", "."})
    utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
}

std::string Stamp(const timespec& t) {
  return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
}

// Every entry under `root` with its bytes and its stat, read with
// O_NOATIME so that looking does not change what is looked at.
void Snapshot(const std::string& root, const std::string& name,
              std::map<std::string, std::string>& into) {
  std::string path = root + "/" + name;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  std::ostringstream line;
  line << std::oct << st.st_mode << std::dec << " ino " << st.st_ino << " size " << st.st_size
       << " a " << Stamp(st.st_atim) << " m " << Stamp(st.st_mtim) << " c " << Stamp(st.st_ctim);
  int fd = open(path.c_str(), O_RDONLY | O_NOATIME | O_NOFOLLOW);
  if (fd >= 0 && S_ISREG(st.st_mode)) {
    char buf[4096];
    ssize_t n;
    line << " bytes ";
    while ((n = read(fd, buf, sizeof buf)) > 0) line.write(buf, n);
    close(fd);
  } else if (fd >= 0 && S_ISDIR(st.st_mode)) {
    DIR* d = fdopendir(fd);
    std::vector<std::string> names;
    while (dirent* e = d ? readdir(d) : nullptr)
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    if (d) closedir(d);
    for (const std::string& child : names) Snapshot(root, name.empty() ? child : name + "/" + child, into);
  } else if (fd >= 0) {
    close(fd);
  }
  into[name] = line.str();
}

using Entries = std::map<std::string, std::string>;

Entries Snapshot(const std::string& root) {
  Entries entries;
  Snapshot(root, "", entries);
  return entries;
}

// Names whose entry differs, is new or is gone ("" is the folder itself).
std::vector<std::string> Changed(const Entries& before, const Entries& after) {
  std::vector<std::string> names;
  for (const auto& [name, entry] : before) {
    auto it = after.find(name);
    if (it == after.end() || it->second != entry) names.push_back(name);
  }
  for (const auto& [name, entry] : after)
    if (!before.count(name)) names.push_back(name);
  return names;
}

TEST(UsageTest, HelpFormsPrintTheUsageAndEndWithZero) {
  ScratchDir dir;
  BinaryRun first = RunBinary({.args = {"--help"}});
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out.rfind("Usage: rororido ", 0), 0u) << first.out;
  // The usage alone: no command runs after it.
  EXPECT_EQ(first.out.find("File Not Found"), std::string::npos) << first.out;
  EXPECT_TRUE(first.out.ends_with("\nThe manual: man rororido\n")) << first.out;
  for (const std::string& form : kHelpForms) {
    // Further arguments are ignored, as for every command.
    for (std::vector<std::string> args : {std::vector<std::string>{form}, {form, "/C"}, {form, "--version"}}) {
      BinaryRun run = RunBinary({.args = args});
      EXPECT_EQ(run.exit_code, 0) << form;
      EXPECT_EQ(run.out, first.out) << form;
      EXPECT_EQ(run.err, "") << form;
    }
  }
}

TEST(UsageTest, UsageNamesEveryCommandAndVariableAndFitsEightyColumns) {
  ScratchDir dir;
  std::string usage = RunBinary({.args = {"--help"}}).out;
  for (const char* needle :
       {"rororido /C", "rororido /U", "--preview", "--plain", "--html OUT", "FORM | PATH", "--check", "--help", "-h",
        "/?", "--version", "RORORIDO.CFG", "current folder", "RORORIDO_RECORDS", "NO_COLOR", "STATE_DIRECTORY", "XDG_STATE_HOME", "HOME",
        "man rororido", "Report problems", "README", "rororido --export FILE", "export.schema.json",
        "RORORIDO.OPT", "9 opens the page of RORORIDO.OPT", "  HideNames=Sysop", "  HideUserIds=",
        "  MergeRepeats=30 ", "  SpeedText=Local=Local;*=Telnt ", "  ExportPlace=No "})
    EXPECT_NE(usage.find(needle), std::string::npos) << needle;
  size_t status = usage.find("Exit status:");
  ASSERT_NE(status, std::string::npos);
  std::string codes = usage.substr(status);
  for (const char* code : {"0", "1", "2", "3", "4", "5", "100", "101", "106", "150", "152", "162", "203", "255"})
    EXPECT_TRUE(std::regex_search(codes, std::regex(std::string("(^|[ ;\n])") + code + " [a-zA-Z(]")))
        << code;
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
  }
  EXPECT_EQ(usage.back(), '\n');
}

TEST(UsageTest, VersionPrintsTheProjectVersionAndTheLicence) {
  ScratchDir dir;
  for (std::vector<std::string> args : {std::vector<std::string>{"--version"}, {"--version", "/C"}}) {
    BinaryRun run = RunBinary({.args = args});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out,
              "rororido " RORORIDO_VERSION "\n"
              "Copyright (C) 2026 the Visitorlist authors\n"
              "License MIT: <https://opensource.org/licenses/MIT>\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(run.err, "");
  }
}

// An option the program does not have never starts a run that writes.
TEST(UsageTest, OptionsThatAreNotCommandsAreAUsageErrorThatWritesNothing) {
  ScratchDir dir;
  MakeBbsFolder(dir);
  Entries before = Snapshot(dir.Path());
  const std::string usage = RunBinary({.args = {"--help"}}).out;
  for (const char* arg : {"--dry-run", "-n", "-q", "--quiet", "-V", "-C", "--verbose", "--bogus", "-", "--HELP",
                          "-help", "--help ", "-H", "--version ", "--Version", "--version=1", "-v", "--vers",
                          "--check=1", "--preview=ANS", "-c"}) {
    for (std::vector<std::string> args : {std::vector<std::string>{arg}, {arg, "/C"}}) {
      BinaryRun run = RunBinary({.args = args});
      EXPECT_EQ(run.exit_code, 1) << "[" << arg << "]";
      EXPECT_EQ(run.out, "") << "[" << arg << "]";
      EXPECT_EQ(run.err, "rororido: unrecognised option '" + std::string(arg) + "'\n" + usage) << "[" << arg << "]";
    }
  }
  EXPECT_EQ(Changed(before, Snapshot(dir.Path())), std::vector<std::string>{});
}

TEST(UsageTest, OtherFormsKeepTheirMeaning) {
  ScratchDir dir;
  // Not one of the command forms and not an option: a bulletin run, which
  // shows the missing-settings message here.
  for (const char* arg : {" --help", "/??", "/? ", "/h", "help", "version", "/X", "x-y"}) {
    BinaryRun run = RunBinary({.args = {arg}});
    EXPECT_EQ(run.exit_code, 2) << "[" << arg << "]";
    EXPECT_EQ(run.out, kMissingScreen) << "[" << arg << "]";
  }
  // A help form later on the line is an ignored further argument.
  BinaryRun run = RunBinary({.args = {"/x", "--help"}});
  EXPECT_EQ(run.out, kMissingScreen);
  // In a BBS folder a bare word and /X are bulletin runs that write.
  MakeBbsFolder(dir);
  for (const char* arg : {"/X", "LOGON"}) {
    WriteFileBytes(dir / "MISC/LOGON1.ANS", "old");
    run = RunBinary({.args = {arg}});
    EXPECT_EQ(run.exit_code, 0) << arg << ": " << run.out << run.err;
    EXPECT_NE(ReadFileBytes(dir / "MISC/LOGON1.ANS"), "old") << arg;
  }
}

TEST(UsageTest, OutputThatCannotBeWrittenEndsWithOne) {
  ScratchDir dir;
  for (const std::string& form : kInfoForms) {
    BinaryRun run = RunBinary(
        {.program = "/bin/sh", .args = {"-c", "exec \"$0\" \"$1\" >/dev/full", BinaryPath(), form}});
    EXPECT_EQ(run.exit_code, 1) << form;
    EXPECT_EQ(run.err, "rororido: standard output: No space left on device\n") << form;
  }
}

TEST(UsageTest, HelpAndVersionLeaveEveryFileAsItWas) {
  ScratchDir dir;
  MakeBbsFolder(dir);
  Entries before = Snapshot(dir.Path());
  ASSERT_EQ(before.size(), 9u);  // the folder, two subfolders, six files
  for (const std::string& form : kInfoForms) {
    BinaryRun run = RunBinary({.args = {form}});
    EXPECT_EQ(run.exit_code, 0) << form;
    EXPECT_EQ(Changed(before, Snapshot(dir.Path())), std::vector<std::string>{}) << form;
  }
  // The snapshot sees what a run does: it reads the settings at least.
  RunBinary({});
  std::vector<std::string> changed = Changed(before, Snapshot(dir.Path()));
  EXPECT_NE(std::find(changed.begin(), changed.end(), "RORORIDO.CFG"), changed.end());
}

// Every path a traced process named in a file call; the binary's own
// execve is left out.
std::vector<std::string> TracedPaths(const std::string& log_path) {
  std::ifstream log(log_path);
  std::vector<std::string> paths;
  std::regex call(R"re((\w+)\([^"]*"((?:[^"\\]|\\.)*)")re");
  for (std::string line; std::getline(log, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, call) || m[1] == "execve") continue;
    paths.push_back(m[2]);
  }
  return paths;
}

// The binary under strace, its file calls logged to `log`.
ToolRun Traced(const std::string& log, std::vector<std::string> args) {
  // LeakSanitizer cannot run under ptrace.
  const char* asan = getenv("ASAN_OPTIONS");
  std::vector<std::string> argv = {"env", std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0",
                                    "strace", "-f", "-qq", "-e", "trace=%file", "-o", log, BinaryPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv);
}

TEST(UsageTest, HelpAndVersionOpenNothingInTheFolder) {
  ScratchDir dir;
  MakeBbsFolder(dir);
  std::string log = dir.Path() + ".strace";
  if (RunTool({"strace", "-f", "-qq", "-o", log, "true"}).status != 0)
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  // Checks the check: a bulletin run names the settings file.
  ToolRun bulletin_run = Traced(log, {});
  EXPECT_NE(bulletin_run.status, -1) << bulletin_run.out;
  std::vector<std::string> run_paths = TracedPaths(log);
  EXPECT_NE(std::find(run_paths.begin(), run_paths.end(), "RORORIDO.CFG"), run_paths.end());
  for (const std::string& form : kInfoForms) {
    ToolRun run = Traced(log, {form});
    EXPECT_EQ(run.status, 0) << form;
    std::vector<std::string> paths = TracedPaths(log);
    EXPECT_FALSE(paths.empty()) << form << ": nothing traced";
    for (const std::string& path : paths) {
      // Only the loader's and the C library's own absolute paths, and
      // calls on open descriptors ("").
      if (path.empty()) continue;
      EXPECT_EQ(path[0], '/') << form << " names " << path;
      EXPECT_NE(path.rfind(dir.Path(), 0), 0u) << form << " names " << path;
    }
  }
  unlink(log.c_str());
}

}  // namespace
