// The comparison's case generator as scripts/compare_builds.sh runs it: the
// same seed and trial give the same bytes, and the cases reach the sysop's
// own choices and the export.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "testing/support.h"

namespace {

// Writes one case into `folder` and gives every entry under it, links as
// their targets, files with their bytes and mode.
std::vector<std::string> Generate(const std::string& seed, int trial, const std::string& folder) {
  BinaryRun run = RunBinary({.program = COMPARE_CASES, .args = {seed, std::to_string(trial), folder}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> entries;
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    std::string at = pending.back();
    pending.pop_back();
    for (const std::string& name : ListDir(folder + at)) {
      std::string path = at + "/" + name, full = folder + path;
      struct stat st;
      lstat(full.c_str(), &st);
      std::string entry = path + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_nlink);
      if (S_ISDIR(st.st_mode)) {
        pending.push_back(path);
      } else if (S_ISLNK(st.st_mode)) {
        char target[256] = {};
        entry += " -> " + std::string(target, size_t(std::max<ssize_t>(0, readlink(full.c_str(), target, sizeof target))));
      } else if (st.st_mode & S_IRUSR) {
        entry += " = " + ReadFileBytes(full);
      }
      entries.push_back(entry);
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(CompareCasesTest, TheSameSeedAndTrialGiveTheSameBytes) {
  ScratchDir dir;
  // The script writes each case twice at one path, the first moved aside.
  const std::string at = dir / "case", aside = dir / "aside";
  for (int trial : {1, 7, 17, 46, 66}) {
    std::vector<std::string> first = Generate("1", trial, at);
    ASSERT_EQ(rename(at.c_str(), (aside + std::to_string(trial)).c_str()), 0);
    EXPECT_EQ(Generate("1", trial, at), first) << "trial " << trial;
    ASSERT_EQ(rename(at.c_str(), (aside + std::to_string(trial) + "b").c_str()), 0);
  }
  std::vector<std::string> one = Generate("1", 3, at);
  ASSERT_EQ(rename(at.c_str(), (aside + "-seed1").c_str()), 0);
  EXPECT_NE(Generate("2", 3, at), one);
}

// The forms a run of cases has reached.
struct Reached {
  bool options = false, no_options = false, export_to_stdout = false, export_to_file = false,
       check_with_options = false, options_page = false;
};

TEST(CompareCasesTest, CasesReachTheOptionsFileTheExportAndTheCheck) {
  ScratchDir dir;
  Reached reached;
  int with_options = 0, trials = 90;
  for (int trial = 1; trial <= trials; ++trial) {
    std::string folder = dir / ("t" + std::to_string(trial));
    RunBinary({.program = COMPARE_CASES, .args = {"1", std::to_string(trial), folder}});
    std::string about = ReadFileBytes(folder + "/run/about");
    bool options = about.find("RORORIDO.OPT") != std::string::npos;
    with_options += options;
    (options ? reached.options : reached.no_options) = true;
    reached.options_page |= about.find("options page") != std::string::npos;
    for (const std::string& step : ListDir(folder + "/run")) {
      if (!std::isdigit(static_cast<unsigned char>(step[0]))) continue;  // about, environment
      std::string arguments = ReadFileBytes(folder + "/run/" + step + "/arguments");
      reached.export_to_stdout |= arguments == "--export\n-\n";
      reached.export_to_file |= arguments.starts_with("--export\n") && arguments != "--export\n-\n" &&
                                std::count(arguments.begin(), arguments.end(), '\n') == 2;
      reached.check_with_options |= options && arguments == "--check\n";
    }
  }
  EXPECT_TRUE(reached.options);
  EXPECT_TRUE(reached.no_options);
  EXPECT_TRUE(reached.export_to_stdout);
  EXPECT_TRUE(reached.export_to_file);
  EXPECT_TRUE(reached.check_with_options);
  EXPECT_TRUE(reached.options_page);
  // About a third of the cases have the file; most keep what they had.
  EXPECT_GT(with_options, trials / 5);
  EXPECT_LT(with_options, trials / 2);
}

}  // namespace
