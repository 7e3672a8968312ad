// The run's road: what the run keeps while it reads and writes, and its
// steps in their one order, which the run walks with its progress screen
// (RunBulletins) and the check walks with its reporting.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bulletin/feed.h"
#include "bulletin/layouts.h"
#include "bulletin/records.h"
#include "bulletin/records_choice.h"
#include "bulletin/write_bulletin.h"
#include "files/files.h"
#include "settings/options_file.h"
#include "settings/settings_file.h"

class RowChoice;

// What the steps share for the whole run.
struct RunState {
  RecordsChoice records = RecordsChoice::kAuto;  // the layouts asked for
  // Settings A to N but K, whose line is read as the number CallerCount;
  // settings.CallerCount stays empty.
  Settings settings;
  int16_t CallerCount = 0;
  bool MailLinesWanted = false;
  std::string LastCallPath;  // in MailerDir, when mail lines are wanted

  // RORORIDO.OPT as read, its problems included.
  OptionsRead options;

  TextFile settings_file;
  TextFile bulletins[std::size(kBulletinForms)];
  BbsLayouts layouts;  // of LASTON.DAT and HISTORY.DAT, each its own
  RecordFile laston;
  RecordFile history;
  RecordFile lastcall;  // assigned only when mail lines are wanted
  // LASTON.DAT's size when opened, which the layouts' choice looked at and
  // where the callers of the 1.20 layout end.
  int64_t laston_bytes = 0;
  int64_t history_bytes = 0;
  // One more line on standard error should a read of LASTON.DAT or
  // HISTORY.DAT go past the end: how their layouts were told, where that
  // is not the early layouts by their sizes.
  std::string layout_note;
  HistoryRecord today;

  // The 1.20 layout's callers, read once for all three bulletins, and
  // their records.
  std::vector<LastOnRecord> newest_callers;
  std::vector<int64_t> newest_records;
  // What the writers pull: the callers of either layout, and the mail
  // calls when mail lines are wanted.
  std::unique_ptr<CallerSource> callers;
  std::unique_ptr<MailSource> mail;
  // The sysop's choices of rows in LASTON.DAT's layout, once it is told.
  std::shared_ptr<RowChoice> choice;
};

enum class RunStepId {
  kReadOptions,
  kOpenSettings,
  kCreateTargets,
  kOpenBbsFiles,
  kReadToday,
  kReadRemainingSettings,
  kPrepareMailFile,
  kReadCallers,
  kWriteForms,
};
constexpr size_t kRunStepCount = static_cast<size_t>(RunStepId::kWriteForms) + 1;

// Where a step shows on the run's progress screen: before the banner, on
// the reading row, or on the writing row of each form.
enum class StepRow { kNone, kReading, kWriting };

struct RunStep {
  RunStepId id;
  const char* name;
  // The steps it takes what it needs from, as bits of 1 << RunStepId.
  unsigned needs;
  StepRow row;
  // A step taken once; null for the step taken once for each form.
  void (*take)(RunState& run);
  // The step taken once for each form, its bytes into the walker's `out`.
  void (*write)(RunState& run, const BulletinForm& form, BulletinOut& out);
  // It creates the bulletins: the check, which writes nothing, judges it
  // without taking it.
  bool creates = false;
};

constexpr unsigned StepBit(RunStepId id) { return 1u << static_cast<unsigned>(id); }

// In the run's order. Reading the options reads RORORIDO.OPT, where it is
// there, each line it cannot take one line on standard error however the
// run ends; it comes first, when no file of the run is open yet, so that
// the look for a file that is not there is never the first to meet a
// limit of open files. Opening the BBS files tells each file's layout from
// its size or records as first opened, unless RORORIDO_RECORDS chose one
// (layouts.h); where neither tells and HISTORY.DAT is not empty, standard
// error says so and names RORORIDO_RECORDS, however the run ends. Reading
// the remaining settings reads lines 3 to 14, K as a number. Reading the
// callers reads the 1.20 layout's newest visible callers once for all
// three bulletins; the early layout's are read as each bulletin is written.
// Either under the sysop's choices of rows, where any changes a row.
extern const RunStep kRunSteps[kRunStepCount];
