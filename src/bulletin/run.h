// The bulletin run, the default command: reads the settings and the BBS
// files and writes the three bulletins, with a progress screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bulletin/records.h"
#include "bulletin/records_choice.h"
#include "files/files.h"
#include "settings/settings_file.h"

// What the run and the bulletin writer share for the whole run.
struct RunState {
  // Settings A to N but K, whose line is read as the number CallerCount;
  // settings.CallerCount stays empty.
  Settings settings;
  int16_t CallerCount = 0;
  bool MailLinesWanted = false;
  std::string LastCallPath;  // in MailerDir, when mail lines are wanted

  TextFile settings_file;
  TextFile bulletins[3];  // .ASC, .ANS, .AVT
  RecordLayout layout = RecordLayout::k1993;  // of LASTON.DAT and HISTORY.DAT
  RecordFile laston;
  RecordFile history;
  RecordFile lastcall;  // assigned only when mail lines are wanted
  // LASTON.DAT's size when opened, which the layout's choice looked at and
  // where the callers of the 1.20 layout end.
  int64_t laston_bytes = 0;
  int64_t history_bytes = 0;

  // The early layout reads its rows into last_on, anew for each bulletin;
  // the 1.20 layout's rows are read once, for all three.
  LastOnRecord last_on;
  std::vector<LastOnRecord> newest_callers;
  // One more line on standard error should the early rows read past the end.
  std::string laston_past_end_note;
  LastCallRecord last_call;
  HistoryRecord today;
};

// The settings' accepted forms; every other text, a trailing blank
// included, is not one of them.
bool IsYes(const std::string& value);       // "Y" or "y"
bool IsNo(const std::string& value);        // "N" or "n"
bool IsNoMailer(const std::string& value);  // "NO", "nO", "no" or "No"

// The steps of the run that the check takes too, in the run's order after
// lines 1 and 2 of the settings are read:
// LASTON.DAT, then HISTORY.DAT in DataDir, each opened with the record
// size of the layout, which holds for the whole run. Auto decides from the
// sizes of the files as first opened, before any record is read; a layout
// other than the early one is named on standard error.
void OpenBbsFiles(RunState& run, RecordsChoice records);
// How the layout was chosen: "by their sizes", "as RORORIDO_RECORDS=1.20
// asks".
std::string LayoutReason(RecordsChoice records);
// Lines 3 to 14 of the open settings file; K by the number read and the
// skip of the rest of its line.
void ReadRemainingSettings(RunState& run);
// Whether mail lines are wanted, and LASTCALL.FD's path in MailerDir.
void PrepareMailFile(RunState& run);

// The callers the rows show: the 1.20 layout's newest visible callers, read
// once for all three bulletins; the early layout reads its rows as it
// writes them, and here learns what to add should they read past the end.
void ReadCallers(RunState& run, RecordsChoice records);

// Ends the process with exit code 0, or through RunError. A bulletin it did
// not finish keeps its previous content. The record layouts are chosen once,
// when LASTON.DAT and HISTORY.DAT are opened; a run that went well writes
// nothing on standard error, and one that failed names a layout other than
// the early one there, or says when the sizes could not tell them apart.
[[noreturn]] void RunBulletins(RecordsChoice records = RecordsChoice::kAuto);
