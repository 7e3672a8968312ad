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
  TextFile& file = run.settings_file;
  ReadSettingLines(file, 3, kCallerCountLine - 1, run.settings);
  int32_t count = file.ReadNumber();
  file.SkipLine();
  run.CallerCount = static_cast<int16_t>(static_cast<uint16_t>(count & 0xFFFF));
  ReadSettingLines(file, kCallerCountLine + 1, kSettingCount, run.settings);
}

std::string LayoutReason(RecordsChoice records) {
  if (records == RecordsChoice::kAuto) return "by their sizes";
  return std::string("as ") + kRecordsVariable + (records == RecordsChoice::k120 ? "=1.20" : "=1993") +
         " asks";
}

// Auto decides from the sizes of the files as opened, before any record is
// read; the files stay open as they were, so that those sizes are of the
// files read even when the BBS makes LASTON.DAT anew meanwhile.
void OpenBbsFiles(RunState& run, RecordsChoice records) {
  run.laston.Assign(InDirectory(run.settings.DataDir, kLastOnFileName), SettingLabel(kDataDirLine));
  run.history.Assign(InDirectory(run.settings.DataDir, kHistoryFileName), SettingLabel(kDataDirLine));
  run.laston.Open(kLastOnSize);
  run.history.Open(kHistorySize);
  run.laston_bytes = run.laston.SizeInBytes();
  run.history_bytes = run.history.SizeInBytes();
  run.layout = records == RecordsChoice::k120    ? RecordLayout::k120
               : records == RecordsChoice::k1993 ? RecordLayout::k1993
                                                 : LayoutOfSizes(run.laston_bytes, run.history_bytes);
  run.laston.UseRecordSize(LastOnSize(run.layout));
  run.history.UseRecordSize(HistorySize(run.layout));
  if (run.layout == RecordLayout::k120) {
    NoteIfRunFails("LASTON.DAT and HISTORY.DAT read as the 128- and 132-byte records of "
                   "BBS versions 1.20 and later, " + LayoutReason(records));
  }
}

namespace {

// A current BBS empties LASTON.DAT every day, and the size rule reads an
// empty one beside a HISTORY.DAT that fits both as the early records: when
// the rows then read past the end, the sysop learns what to set.
std::string PastEndNote(const RunState& run, RecordsChoice records) {
  if (records != RecordsChoice::kAuto || run.layout != RecordLayout::k1993 ||
      run.CallerCount < 0 || !SizesFitBothLayouts(run.laston_bytes, run.history_bytes))
    return "";
  return std::string("LASTON.DAT and HISTORY.DAT read as the 92- and 45-byte records of early "
                     "BBS versions, as their sizes fit both layouts; a BBS of version 1.20 or "
                     "later should set ") +
         kRecordsVariable + "=1.20";
}

}  // namespace

void ReadCallers(RunState& run, RecordsChoice records) {
  if (run.layout == RecordLayout::k120)
    ReadNewestCallers(run.laston, run.laston_bytes, run.CallerCount, run.newest_callers);
  else
    run.laston_past_end_note = PastEndNote(run, records);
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

bool IsYes(const std::string& value) { return value == "Y" || value == "y"; }
bool IsNo(const std::string& value) { return value == "N" || value == "n"; }
bool IsNoMailer(const std::string& value) {
  return value == "NO" || value == "nO" || value == "no" || value == "No";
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
  run.today = ReadTodayHistory(run.history, run.layout);

  ShowBanner();
  SetColor(140);
  Write("\xFE");
  SetColor(10);
  Write(" Reading " + laston_path + " : ");
  ConsoleFlush();

  ReadRemainingSettings(run);
  PrepareMailFile(run);
  ReadCallers(run, records);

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
