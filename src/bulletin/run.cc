// The bulletin run: settings, input files, the three writers in order, and
// the progress screen that shows how far it got.
#include "bulletin/run.h"

#include "bulletin/write_colour.h"
#include "bulletin/write_plain.h"
#include "shell/console.h"
#include "shell/maker.h"
#include "shell/run_error.h"

namespace {

void ShowBanner() {
  ClearScreen();
  SetColor(9);
  Write("\xB0\xB1\xB2\xB1\xB0 ");
  SetColor(15);
  Write("Dovizizidudi v1.3 ");
  SetColor(7);
  WriteLine(kAuthorshipNotice);
  LineEnd();
  LineEnd();
}

void ReadRemainingSettings(RunState& run) {
  TextFile& cfg = run.settings;
  run.NumberColor = cfg.ReadWholeLine();
  run.TimeColor = cfg.ReadWholeLine();
  run.NameColor = cfg.ReadWholeLine();
  run.CityColor = cfg.ReadWholeLine();
  run.BaudColor = cfg.ReadWholeLine();
  run.MailerDir = cfg.ReadWholeLine();
  run.EchoToColor = cfg.ReadWholeLine();
  run.EchoFromColor = cfg.ReadWholeLine();
  int32_t count = cfg.ReadNumber();
  cfg.SkipLine();
  run.CallerCount = static_cast<int16_t>(static_cast<uint16_t>(count & 0xFFFF));
  run.PauseAtEnd = cfg.ReadWholeLine();
  run.AllowAbort = cfg.ReadWholeLine();
  run.ShowStats = cfg.ReadWholeLine();
}

struct Bulletin {
  TextFile RunState::*file;
  const char* extension;
  void (*writer)(RunState&);
};

constexpr Bulletin kBulletins[] = {
    {&RunState::asc, ".ASC", WriteAscBulletin},
    {&RunState::ans, ".ANS", WriteAnsBulletin},
    {&RunState::avt, ".AVT", WriteAvtBulletin},
};

void WriteBulletin(RunState& run, const Bulletin& b, int row) {
  std::string label = run.BulletinName + b.extension + " : ";
  SetColor(140);
  Write("\xFE");
  SetColor(10);
  Write(" Writing " + label);
  b.writer(run);
  MoveCursor(1, row);
  SetColor(15);
  Write("\xFE ");
  SetColor(10);
  Write("Writing " + label);
  SetColor(12);
  // The old bulletin is replaced only here, once its writer has finished;
  // a Break acted on by the writes above still keeps it.
  (run.*b.file).Close();
  Write("Done.");
  LineEnd();
}

}  // namespace

bool IsYes(const std::string& value) { return value == "Y" || value == "y"; }
bool IsNo(const std::string& value) { return value == "N" || value == "n"; }
bool IsNoMailer(const std::string& value) {
  return value == "NO" || value == "nO" || value == "no" || value == "No";
}

void RunBulletins() {
  RunState run;
  run.settings.Assign(kSettingsFileName);
  run.settings.OpenRead();
  run.DataDir = run.settings.ReadWholeLine();
  run.BulletinName = run.settings.ReadWholeLine();

  // Every check of the three targets runs here, before any input is read;
  // the old bulletins stay as they are until each new one is complete.
  for (const Bulletin& b : kBulletins) {
    TextFile& file = run.*b.file;
    file.Assign(run.BulletinName + b.extension);
    file.Create();
  }

  std::string laston_path = run.DataDir + "\\LASTON.DAT";
  run.laston.Assign(laston_path);
  run.laston.Open(kLastOnSize);
  run.history.Assign(run.DataDir + "\\HISTORY.DAT");
  run.history.Open(kHistorySize);
  run.today = ReadTodayHistory(run.history);

  ShowBanner();
  SetColor(140);
  Write("\xFE");
  SetColor(10);
  Write(" Reading " + laston_path + " : ");

  ReadRemainingSettings(run);
  run.MailLinesWanted = !IsNoMailer(run.MailerDir);
  if (run.MailLinesWanted) {
    run.MailerDir += "\\LASTCALL.FD";
    run.lastcall.Assign(run.MailerDir);
  }

  MoveCursor(1, 4);
  SetColor(15);
  Write("\xFE ");
  SetColor(10);
  Write("Reading " + laston_path + " : ");
  SetColor(12);
  WriteLine("Done.");

  int row = 5;
  for (const Bulletin& b : kBulletins) WriteBulletin(run, b, row++);

  run.settings.Close();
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
