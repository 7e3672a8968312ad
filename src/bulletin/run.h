// The bulletin run, the default command: reads the settings and the BBS
// files and writes the three bulletins, with a progress screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bulletin/records.h"
#include "bulletin/records_choice.h"
#include "settings/settings_file.h"
#include "shell/files.h"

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

// Ends the process with exit code 0, or through RunError. A bulletin it did
// not finish keeps its previous content. The record layouts are chosen once,
// when LASTON.DAT and HISTORY.DAT are opened; a run that went well writes
// nothing on standard error, and one that failed names a layout other than
// the early one there, or says when the sizes could not tell them apart.
[[noreturn]] void RunBulletins(RecordsChoice records = RecordsChoice::kAuto);
