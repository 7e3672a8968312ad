// The bulletin run: settings, input files, the three bulletins in order, and
// the progress screen that shows how far it got.
#include "bulletin/run.h"

#include <iterator>
#include <type_traits>

#include "base/maker.h"
#include "base/run_error.h"
#include "bulletin/write_bulletin.h"
#include "console/console.h"

namespace {

static_assert(std::extent_v<decltype(RunState::bulletins)> == std::size(kBulletinForms));

void ShowBanner() {
  ClearScreen();
  SetColor(9);
  Write(std::string(kBannerBlocks) + " ");
  SetColor(15);
  Write(std::string(kTitle) + " ");
  SetColor(7);
  WriteLine(kAuthorshipNotice);
  LineEnd();
  LineEnd();
}

}  // namespace

void ReadRemainingSettings(RunState& run) {
  ReadSettingLines(run.settings_file, 3, kSettingCount, run.settings, &run.CallerCount);
}

// Auto judges the files as opened, before any record is read for the
// bulletins; the files stay open as they were, so that their sizes are of
// the files read even when the BBS makes LASTON.DAT anew meanwhile.
void OpenBbsFiles(RunState& run, RecordsChoice records) {
  run.laston.Assign(InDirectory(run.settings.DataDir, kLastOnFileName), SettingLabel(kDataDirLine));
  run.history.Assign(InDirectory(run.settings.DataDir, kHistoryFileName), SettingLabel(kDataDirLine));
  run.laston.Open(kLastOnSize);
  run.history.Open(kHistorySize);
  run.laston_bytes = run.laston.SizeInBytes();
  run.history_bytes = run.history.SizeInBytes();
  FileLayout laston_own, history_own;
  if (records == RecordsChoice::kAuto) {
    laston_own = OwnLayout(run.laston, BbsFile::kLastOn, run.laston_bytes);
    history_own = OwnLayout(run.history, BbsFile::kHistory, run.history_bytes);
  }
  const BbsLayouts& l = run.layouts =
      SettleLayouts(records, laston_own, history_own, run.laston_bytes, run.history_bytes);
  run.laston.UseRecordSize(LastOnSize(l.laston.layout));
  run.history.UseRecordSize(HistorySize(l.history.layout));
  run.layout_note.clear();
  if (NeitherTold(l)) {
    // An empty HISTORY.DAT fails alike in either layout.
    if (run.history_bytes > 0)
      NoteForStandardError(NeitherToldNote(run.laston_bytes, run.history_bytes));
    return;
  }
  // The early layouts told by the sizes are what a run has always read,
  // and need no word.
  auto plain = [](const FileLayout& f) {
    return f.layout == RecordLayout::k1993 &&
           (f.basis == LayoutBasis::kSize || f.basis == LayoutBasis::kOtherFile);
  };
  if (!plain(l.laston) || !plain(l.history)) run.layout_note = LayoutsNote(l);
}

void ReadCallers(RunState& run) {
  if (run.layouts.laston.layout == RecordLayout::k120)
    ReadNewestCallers(run.laston, run.laston_bytes, run.CallerCount, run.newest_callers,
                      run.layout_note);
}

namespace {

void WriteBulletinRow(RunState& run, size_t which, int row) {
  const BulletinForm& form = kBulletinForms[which];
  TextFile& file = run.bulletins[which];
  std::string label = run.settings.BulletinName + form.extension + " : ";
  SetColor(140);
  Write("\xFE");
  SetColor(10);
  Write(" Writing " + label);
  ConsoleFlush();
  BulletinOut out{.file = &file};
  WriteBulletin(run, form, out);
  MoveCursor(1, row);
  SetColor(15);
  Write("\xFE ");
  SetColor(10);
  Write("Writing " + label);
  SetColor(12);
  // The old bulletin is replaced only here, once its writer has finished;
  // a Break acted on by the writes above still keeps it.
  file.Close();
  Write("Done.");
  LineEnd();
}

}  // namespace

void PrepareMailFile(RunState& run) {
  run.MailLinesWanted = !IsNoMailer(run.settings.MailerDir);
  if (run.MailLinesWanted) {
    run.LastCallPath = InDirectory(run.settings.MailerDir, kLastCallFileName);
    run.lastcall.Assign(run.LastCallPath, SettingLabel(kMailerDirLine));
  }
}

void RunBulletins(RecordsChoice records) {
  RunState run;
  Settings& s = run.settings;
  OpenSettingsFile(run.settings_file);
  ReadSettingLines(run.settings_file, 1, 2, s);

  // Every check of the three targets runs here, before any input is read;
  // the old bulletins stay as they are until each new one is complete.
  for (size_t i = 0; i < std::size(kBulletinForms); ++i) {
    run.bulletins[i].Assign(s.BulletinName + kBulletinForms[i].extension,
                            SettingLabel(kBulletinNameLine));
    run.bulletins[i].Create();
  }

  std::string laston_path = InDirectory(s.DataDir, kLastOnFileName);
  OpenBbsFiles(run, records);
  run.today = ReadTodayHistory(run.history, run.layouts.history.layout, run.layout_note);

  ShowBanner();
  SetColor(140);
  Write("\xFE");
  SetColor(10);
  Write(" Reading " + laston_path + " : ");
  ConsoleFlush();

  ReadRemainingSettings(run);
  PrepareMailFile(run);
  ReadCallers(run);

  MoveCursor(1, 4);
  SetColor(15);
  Write("\xFE ");
  SetColor(10);
  Write("Reading " + laston_path + " : ");
  SetColor(12);
  WriteLine("Done.");

  for (size_t i = 0; i < std::size(kBulletinForms); ++i)
    WriteBulletinRow(run, i, 5 + static_cast<int>(i));

  run.settings_file.Close();
  run.laston.Close();

  LineEnd();
  LineEnd();
  SetColor(12);
  WriteLine(kBoardLine);
  WriteLine("Call us for more Renegade utilities & doors!");
  LineEnd();
  SetColor(7);
  EndProcess(0);
}
