// The sample-data tool as a user runs it: its command line, its refusal to
// overwrite a folder's files, --force, and a bulletin run over what it wrote.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/support.h"

namespace {

std::string SamplePath() { return RORORIDO_SAMPLE; }

BinaryRun RunSample(std::vector<std::string> args) {
  return RunBinary({.program = SamplePath(), .args = std::move(args)});
}

// Every entry under `path`, folders ending in "/", with each file's bytes.
std::vector<std::string> Tree(const std::string& path, const std::string& prefix = "") {
  std::vector<std::string> entries;
  for (const std::string& name : ListDir(path)) {
    std::string full = path + "/" + name;
    struct stat st;
    lstat(full.c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      entries.push_back(prefix + name + "/");
      for (const std::string& child : Tree(full, prefix + name + "/")) entries.push_back(child);
    } else if (S_ISLNK(st.st_mode)) {
      entries.push_back(prefix + name + " -> link");
    } else {
      entries.push_back(prefix + name + " = " + ReadFileBytes(full));
    }
  }
  return entries;
}

constexpr char kUsageStart[] = "usage: rororido_sample [--force] FOLDER\n";

TEST(SampleDataTest, BadCommandLinesShowTheUsageAndWriteNothing) {
  ScratchDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string first_line;  // of standard error, before the usage
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"-f", "bbs"}, "rororido_sample: unknown option -f\n"},
      {{"bbs", "--forc"}, "rororido_sample: unknown option --forc\n"},
      {{"--help"}, "rororido_sample: unknown option --help\n"},
      {{"-", "bbs"}, "rororido_sample: unknown option -\n"},
      {{"--force", "--force=yes", "bbs"}, "rororido_sample: unknown option --force=yes\n"},
      {{"bbs", "other"}, "rororido_sample: one folder only\n"},
      {{"--force"}, ""},
  };
  for (const Case& c : cases) {
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    BinaryRun run = RunSample(c.args);
    EXPECT_EQ(run.exit_code, 2) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(run.err.rfind(c.first_line + kUsageStart, 0), 0u) << shown << ": " << run.err;
    EXPECT_NE(run.err.find("Exit status: 0 written;"), std::string::npos) << shown;
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{}) << shown;
  }
}

TEST(SampleDataTest, WritesANewFolderThatABulletinRunReads) {
  ScratchDir dir;
  BinaryRun run = RunSample({"bbs"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  std::vector<std::string> names;
  for (const std::string& entry : Tree(dir / "bbs")) names.push_back(entry.substr(0, entry.find(" = ")));
  EXPECT_EQ(names, (std::vector<std::string>{"DATA/", "DATA/HISTORY.DAT", "DATA/LASTON.DAT", "MAILER/",
                                              "MAILER/LASTCALL.FD", "MISC/", "RORORIDO.CFG"}));
  BinaryRun bulletin = RunBinary({.cwd = dir / "bbs"});
  EXPECT_EQ(bulletin.exit_code, 0) << bulletin.out << bulletin.err;
  for (const char* ext : {"ASC", "ANS", "AVT"})
    EXPECT_GT(ReadFileBytes(dir / "bbs/MISC/LOGON1." + ext).size(), 1000u) << ext;
}

TEST(SampleDataTest, RefusesAFolderThatHoldsAnyOfItsFiles) {
  // Names differing in case count as the same file, as rororido reads them.
  for (const char* existing : {"RORORIDO.CFG", "DATA/LASTON.DAT", "DATA/HISTORY.DAT", "MAILER/LASTCALL.FD",
                               "rororido.cfg", "data/laston.dat", "Mailer/LastCall.Fd"}) {
    ScratchDir dir;
    std::string name = existing;
    if (name.find('/') != std::string::npos) mkdir((dir / name.substr(0, name.find('/'))).c_str(), 0777);
    WriteFileBytes(dir / name, "the sysop's own data");
    std::vector<std::string> before = Tree(dir.Path());
    for (std::vector<std::string> args : {std::vector<std::string>{"."}, {dir.Path()}}) {
      BinaryRun run = RunSample(args);
      EXPECT_EQ(run.exit_code, 2) << name;
      EXPECT_EQ(run.err, "rororido_sample: " + (args[0] == "." ? "./" + name : dir / name) +
                             " already exists (--force overwrites it)\n")
          << name;
      EXPECT_EQ(Tree(dir.Path()), before) << name;
    }
  }
}

TEST(SampleDataTest, NamesEveryFileThatIsThereAndCountsALinkAsThere) {
  ScratchDir dir;
  ASSERT_EQ(RunSample({"bbs"}).exit_code, 0);
  ASSERT_EQ(unlink((dir / "bbs/RORORIDO.CFG").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "bbs/RORORIDO.CFG").c_str()), 0);
  std::vector<std::string> before = Tree(dir.Path());
  BinaryRun run = RunSample({"bbs"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err,
            "rororido_sample: bbs/DATA/LASTON.DAT already exists (--force overwrites it)\n"
            "rororido_sample: bbs/DATA/HISTORY.DAT already exists (--force overwrites it)\n"
            "rororido_sample: bbs/MAILER/LASTCALL.FD already exists (--force overwrites it)\n"
            "rororido_sample: bbs/RORORIDO.CFG already exists (--force overwrites it)\n");
  EXPECT_EQ(Tree(dir.Path()), before);
  EXPECT_FALSE(PathExists(dir / "nowhere"));
}

TEST(SampleDataTest, ForceOverwritesTheFilesWhereRororidoFindsThem) {
  ScratchDir fresh;
  ASSERT_EQ(RunSample({"bbs"}).exit_code, 0);
  std::vector<std::string> written = Tree(fresh / "bbs");
  for (std::vector<std::string> args : {std::vector<std::string>{"--force", "bbs"}, {"bbs", "--force"}}) {
    ScratchDir dir;
    mkdir((dir / "bbs").c_str(), 0777);
    mkdir((dir / "bbs/data").c_str(), 0777);
    mkdir((dir / "bbs/MISC").c_str(), 0777);
    WriteFileBytes(dir / "bbs/data/laston.dat", "old");
    WriteFileBytes(dir / "bbs/RORORIDO.CFG", "old");
    WriteFileBytes(dir / "bbs/MISC/LOGON1.ASC", "a bulletin");
    BinaryRun run = RunSample(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The same files as in a fresh folder, under the names that were there;
    // the bulletin is not the tool's and stays.
    std::vector<std::string> expected;
    for (std::string entry : written) {
      if (entry.rfind("DATA/", 0) == 0) entry.replace(0, 4, "data");
      if (entry.rfind("data/LASTON.DAT", 0) == 0) entry.replace(5, 10, "laston.dat");
      expected.push_back(entry);
    }
    expected.push_back("MISC/LOGON1.ASC = a bulletin");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(dir / "bbs"), expected);
  }
}

}  // namespace
