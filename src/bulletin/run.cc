// The bulletin run: its steps, and the walk of them with the progress
// screen that shows how far it got.
#include "bulletin/run.h"

#include <iterator>

#include "base/maker.h"
#include "base/run_error.h"
#include "bulletin/bbs_sources.h"
#include "bulletin/run_bulletins.h"
#include "console/colours.h"
#include "console/console.h"
#include "files/paths.h"
#include "settings/screens.h"

namespace {

void OpenSettings(RunState& run) {
  OpenSettingsFile(run.settings_file);
  ReadSettingLines(run.settings_file, 1, 2, run.settings);
}

// A line the reader cannot take never stops the run: it says so, and its
// option stays at its default.
void ReadOptions(RunState& run) {
  run.options = ReadOptionsFile();
  for (const OptionProblem& problem : run.options.problems) NoteForStandardError(OptionProblemLine(problem));
}

// Every check of the three targets runs here, before any input is read;
// the old bulletins stay as they are until each new one is complete.
void CreateTargets(RunState& run) {
  for (size_t i = 0; i < std::size(kBulletinForms); ++i) {
    run.bulletins[i].Assign(run.settings.BulletinName + kBulletinForms[i].extension,
                            SettingLabel(kBulletinNameLine));
    run.bulletins[i].Create();
  }
}

// Auto judges the files as opened, before any record is read for the
// bulletins; the files stay open as they were, so that their sizes are of
// the files read even when the BBS makes LASTON.DAT anew meanwhile.
void OpenBbsFiles(RunState& run) {
  run.laston.Assign(InDirectory(run.settings.DataDir, kLastOnFileName), SettingLabel(kDataDirLine));
  run.history.Assign(InDirectory(run.settings.DataDir, kHistoryFileName), SettingLabel(kDataDirLine));
  run.laston.Open(kLastOnSize);
  run.history.Open(kHistorySize);
  run.laston_bytes = run.laston.SizeInBytes();
  run.history_bytes = run.history.SizeInBytes();
  FileLayout laston_own, history_own;
  if (run.records == RecordsChoice::kAuto) {
    laston_own = OwnLayout(run.laston, BbsFile::kLastOn, run.laston_bytes);
    history_own = OwnLayout(run.history, BbsFile::kHistory, run.history_bytes);
  }
  const BbsLayouts& l = run.layouts =
      SettleLayouts(run.records, laston_own, history_own, run.laston_bytes, run.history_bytes);
  run.laston.UseRecordSize(LastOnSize(l.laston.layout));
  run.history.UseRecordSize(HistorySize(l.history.layout));
  run.layout_note.clear();
  if (NeitherTold(l)) {
    // An empty HISTORY.DAT fails alike in either layout.
    if (run.history_bytes > 0)
      NoteForStandardError(NeitherToldNote(run.laston_bytes, run.history_bytes));
    return;
  }
  // The early layouts told by the sizes need no word: a cron job mails
  // its sysop whatever a run writes on standard error.
  auto plain = [](const FileLayout& f) {
    return f.layout == RecordLayout::k1993 &&
           (f.basis == LayoutBasis::kSize || f.basis == LayoutBasis::kOtherFile);
  };
  if (!plain(l.laston) || !plain(l.history)) run.layout_note = LayoutsNote(l);
}

void ReadToday(RunState& run) {
  run.today = ReadTodayHistory(run.history, run.layouts.history.layout, run.layout_note);
}

void ReadRemainingSettings(RunState& run) {
  ReadSettingLines(run.settings_file, 3, kSettingCount, run.settings, &run.CallerCount);
}

void PrepareMailFile(RunState& run) {
  run.MailLinesWanted = !IsNoMailer(run.settings.MailerDir);
  if (run.MailLinesWanted) {
    run.LastCallPath = InDirectory(run.settings.MailerDir, kLastCallFileName);
    run.lastcall.Assign(run.LastCallPath, SettingLabel(kMailerDirLine));
    run.mail = std::make_unique<LastCallMail>(run.lastcall);
  }
}

void ReadCallers(RunState& run) {
  const RecordLayout layout = run.layouts.laston.layout;
  run.choice = std::make_shared<RowChoice>(run.options.options, layout);
  const bool chosen = run.choice->ChangesRows();
  if (layout != RecordLayout::k120) {
    if (chosen)
      run.callers = std::make_unique<ChosenEarlyCallers>(run.laston, run.CallerCount, run.layout_note, *run.choice);
    else
      run.callers = std::make_unique<EarlyCallers>(run.laston, run.CallerCount, run.layout_note);
    return;
  }
  if (chosen)
    ReadChosenNewestCallers(run.laston, run.laston_bytes, run.CallerCount, *run.choice, run.newest_callers,
                            run.newest_records, run.layout_note);
  else
    ReadNewestCallers(run.laston, run.laston_bytes, run.CallerCount, run.newest_callers, run.layout_note,
                      &run.newest_records);
  run.callers = std::make_unique<ListedCallers>(run.newest_callers, run.newest_records);
}

void WriteForm(RunState& run, const BulletinForm& form, BulletinOut& out) {
  WriteBulletin(form, {&run.settings, &run.today, run.callers.get(), run.mail.get()}, out);
}

constexpr unsigned kSettingsBit = StepBit(RunStepId::kOpenSettings);
constexpr unsigned kBbsBit = StepBit(RunStepId::kOpenBbsFiles);

void ShowBanner() {
  ClearScreen();
  SetColor(kLightBlue);
  Write(std::string(kBannerBlocks) + " ");
  SetColor(kWhite);
  Write(std::string(kTitle) + " ");
  SetColor(kLightGrey);
  WriteLine(kAuthorshipNotice);
  LineEnd();
  LineEnd();
}

// The rows of the progress screen under the banner: reading on row 4, then
// one row for each form.
constexpr int kReadingRow = 4;

ProgressRow RowOf(int y, const std::string& what) {
  return {.y = y, .label = what + " : ", .colour = kLightGreen, .done_mark = kWhite};
}

// Each form's bulletin, on its own row; the old bulletin is replaced only
// once its writer has finished, so a Break acted on by the writes still
// keeps it.
void WriteEachForm(RunState& run, const RunStep& step) {
  for (size_t i = 0; i < std::size(kBulletinForms); ++i) {
    const BulletinForm& form = kBulletinForms[i];
    const ProgressRow row =
        RowOf(kReadingRow + 1 + static_cast<int>(i), "Writing " + run.settings.BulletinName + form.extension);
    ShowUnderWay(row);
    ConsoleFlush();
    BulletinOut out(run.bulletins[i]);
    step.write(run, form, out);
    out.Flush();
    // One sync of a folder after its last rename keeps every bulletin
    // renamed there.
    ShowDone(row, [&] {
      if (i + 1 < std::size(kBulletinForms)) run.bulletins[i].CommitBeforeMore();
      else run.bulletins[i].Commit();
    });
  }
}

void SignOff() {
  LineEnd();
  LineEnd();
  SetColor(kLightRed);
  WriteLine(kBoardLine);
  WriteLine("Call us for more Renegade utilities & doors!");
  LineEnd();
  SetColor(kLightGrey);
}

}  // namespace

constexpr RunStep kRunSteps[kRunStepCount] = {
    {RunStepId::kReadOptions, "read the options", 0, StepRow::kNone, ReadOptions, nullptr},
    {RunStepId::kOpenSettings, "open the settings", 0, StepRow::kNone, OpenSettings, nullptr},
    {RunStepId::kCreateTargets, "create the targets", kSettingsBit, StepRow::kNone, CreateTargets, nullptr,
     true},
    {RunStepId::kOpenBbsFiles, "open the BBS files", kSettingsBit, StepRow::kNone, OpenBbsFiles, nullptr},
    {RunStepId::kReadToday, "read today's history", kBbsBit, StepRow::kNone, ReadToday, nullptr},
    {RunStepId::kReadRemainingSettings, "read the remaining settings", kSettingsBit, StepRow::kReading,
     ReadRemainingSettings, nullptr},
    // MailerDir as far as the settings were read.
    {RunStepId::kPrepareMailFile, "prepare the mail file", kSettingsBit, StepRow::kReading, PrepareMailFile,
     nullptr},
    {RunStepId::kReadCallers, "read the callers",
     kBbsBit | StepBit(RunStepId::kReadOptions) | StepBit(RunStepId::kReadRemainingSettings), StepRow::kReading,
     ReadCallers, nullptr},
    {RunStepId::kWriteForms, "write each form",
     kSettingsBit | StepBit(RunStepId::kReadOptions) | StepBit(RunStepId::kCreateTargets) | kBbsBit |
         StepBit(RunStepId::kReadToday) | StepBit(RunStepId::kReadRemainingSettings) |
         StepBit(RunStepId::kPrepareMailFile) | StepBit(RunStepId::kReadCallers),
     StepRow::kWriting, nullptr, WriteForm},
};

static_assert([] {
  for (size_t i = 0; i < kRunStepCount; ++i)
    if (static_cast<size_t>(kRunSteps[i].id) != i) return false;
  return true;
}());

void RunBulletins(RecordsChoice records) {
  RunState run;
  run.records = records;
  // The reading row stands from the first step on it to the last; the
  // banner comes with it.
  ProgressRow reading;
  StepRow shown = StepRow::kNone;
  for (const RunStep& step : kRunSteps) {
    if (shown == StepRow::kReading && step.row != StepRow::kReading) ShowDone(reading);
    if (step.row == StepRow::kReading && shown != StepRow::kReading) {
      ShowBanner();
      reading = RowOf(kReadingRow, "Reading " + InDirectory(run.settings.DataDir, kLastOnFileName));
      ShowUnderWay(reading);
      ConsoleFlush();
    }
    shown = step.row;
    if (step.write) WriteEachForm(run, step);
    else step.take(run);
  }

  run.settings_file.Close();
  run.laston.Close();
  SignOff();
  EndProcess(0);
}
