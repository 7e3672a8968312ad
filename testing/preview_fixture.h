// Test fixture of the preview's end-to-end tests: a BBS in the current
// (scratch) folder, the bundled sample or one from a readable table, with
// its bulletins written by a run of the real binary.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testing/record_builder.h"
#include "testing/support.h"
#include "testing/tmux.h"

inline std::string SampleToolPath() {
#ifdef RORORIDO_SAMPLE
  return RORORIDO_SAMPLE;
#else
  return "rororido_sample";
#endif
}

// Runs the bulletin run in the current folder; true when it ended well.
inline bool WriteBulletins() {
  BinaryRun run = RunBinary({});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  return run.exit_code == 0;
}

// The bundled sample BBS and its three bulletins, MISC\LOGON1.*.
inline bool MakeSampleBbs() {
  ToolRun sample = RunTool({SampleToolPath(), "."});
  EXPECT_EQ(sample.status, 0) << sample.out;
  return sample.status == 0 && WriteBulletins();
}

// A BBS of these callers (record 0 first) with the sample's settings but
// no mail lines, and its bulletins MISC\LOGON1.*.
inline bool MakeBbsOf(const std::vector<LastOnRecord>& callers) {
  ::mkdir("DATA", 0777);
  ::mkdir("MISC", 0777);
  std::vector<std::string> settings = {"DATA", "MISC\\LOGON1", "14", "10", "11", "09", "13",
                                       "NO", "11", "09", std::to_string(callers.size() - 1),
                                       "Y", "Y", "Y"};
  WriteFileBytes("RORORIDO.CFG", SettingsFile(settings));
  WriteFileBytes("DATA/LASTON.DAT", LastOnFile(callers));
  WriteFileBytes("DATA/HISTORY.DAT", HistoryFile({{38, 3, 7, 1, 12, 9}}));
  return WriteBulletins();
}

inline BinaryRun Preview(std::vector<std::string> args) {
  args.insert(args.begin(), "--preview");
  return RunBinary({.args = args});
}

#define REQUIRE_TMUX() \
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed"
