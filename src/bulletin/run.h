// The bulletin run, the default command: reads the settings and the BBS
// files and writes the three bulletins, with a progress screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bulletin/layouts.h"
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
  BbsLayouts layouts;  // of LASTON.DAT and HISTORY.DAT, each its own
  RecordFile laston;
  RecordFile history;
  RecordFile lastcall;  // assigned only when mail lines are wanted
  // LASTON.DAT's size when opened, which the layouts' choice looked at and
  // where the callers of the 1.20 layout end.
  int64_t laston_bytes = 0;
  int64_t history_bytes = 0;

  // The early layout reads its rows into last_on, anew for each bulletin;
  // the 1.20 layout's rows are read once, for all three.
  LastOnRecord last_on;
  std::vector<LastOnRecord> newest_callers;
  // One more line on standard error should a read of LASTON.DAT or
  // HISTORY.DAT go past the end: how their layouts were told, where that
  // is not the early layouts by their sizes.
  std::string layout_note;
  LastCallRecord last_call;
  HistoryRecord today;
};

// The steps of the run that the check takes too, in the run's order after
// lines 1 and 2 of the settings are read:
// LASTON.DAT, then HISTORY.DAT in DataDir, each opened with the record
// size of its layout, which holds for the whole run. Auto lets each file
// tell its layout from its size or records as first opened (layouts.h);
// where neither tells and HISTORY.DAT is not empty, standard error says so
// and names RORORIDO_RECORDS, however the run ends.
void OpenBbsFiles(RunState& run, RecordsChoice records);
// Lines 3 to 14 of the open settings file; K by the number read and the
// skip of the rest of its line.
void ReadRemainingSettings(RunState& run);
// Whether mail lines are wanted, and LASTCALL.FD's path in MailerDir.
void PrepareMailFile(RunState& run);

// The callers the rows show: the 1.20 layout's newest visible callers, read
// once for all three bulletins; the early layout reads its rows as it
// writes them.
void ReadCallers(RunState& run);

// Ends the process with exit code 0, or through RunError. A bulletin it did
// not finish keeps its previous content. The record layouts are chosen once,
// when LASTON.DAT and HISTORY.DAT are opened; a run that went well writes
// nothing on standard error but where neither file told its layout, and
// one that read past the end of either names their layouts there, unless
// they are the early ones by their sizes.
[[noreturn]] void RunBulletins(RecordsChoice records = RecordsChoice::kAuto);
