// rororido --check: reads the settings and the BBS files as a bulletin run
// would, writes nothing (no file, no screen), and lists on standard output
// what a sysop should know, one line each.
#pragma once

#include <string>
#include <vector>

// What the check has found so far, in the order it found it.
struct CheckReport {
  std::vector<std::string> lines;
  bool found = false;  // a line beyond the paths and the record layout
};

// A line that only informs: a path and whether it is there, how it is
// spelled on disk, the layouts.
void Inform(CheckReport& report, std::string line);
// Something a sysop should know: "found: " and the line.
void Find(CheckReport& report, std::string line);

// Every leftover of an unfinished write beside the file `dos_name` (the
// hidden files of killed processes), as findings.
void FindUnfinishedWrites(CheckReport& report, const std::string& dos_name);

// Every recovery file beside the files of these DOS names and in the
// state folder: a rewrite in place that a killed run left to be finished,
// or one that is never applied, and why.
void FindInterruptedRewrites(CheckReport& report, const std::vector<std::string>& dos_names);

// The arguments after "--check", where none fits. Gives the exit code: 0
// when it found nothing but the paths and the layouts, 1 when it found
// anything else (a missing file or settings file included), 1 with the
// usage on standard error for arguments. Never 2 or 5: a failure a run
// would end with is a finding here. 255 when Break came.
int RunCheck(const std::vector<std::string>& args);
