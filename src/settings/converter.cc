// The settings converter: warning, confirmation, the twelve-line read, the
// data directory prompt, and the fourteen-line file written in one
// replacement.
#include "settings/converter.h"

#include "base/maker.h"
#include "base/run_error.h"
#include "console/colours.h"
#include "console/console.h"
#include "files/files.h"
#include "settings/field_editor.h"
#include "settings/screens.h"
#include "settings/settings_file.h"

namespace {

void DrawBanner() { DrawToolBanner("Update Program"); }

// True for Yes. Enter is the default answer, No.
bool Confirm() {
  ClearScreen();
  SetColor(kLightRed);
  WriteLine("   This function will update your configuration file from 1.2, or anything");
  // "1.3" without the v, and "preformed": sysops' scripts that answer this
  // screen wait for its words as they stand.
  WriteLine("   before that, to Dovizizidudi 1.3, this should only be preformed once!");
  LineEnd();
  // "recieve", for the same scripts.
  WriteLine("   If ran more than once, you'll recieve extreme runtime errors.");
  LineEnd();
  LineEnd();
  WriteLine("   -  A Message From The Author");
  LineEnd();
  LineEnd();
  LineEnd();
  SetColor(kLightGrey);
  Write("Are You Sure?");
  SetColor(kDarkGrey);
  Write(" [");
  SetColor(kWhite);
  Write("No");
  SetColor(kDarkGrey);
  Write("]");
  SetColor(kLightGrey);
  Write(": ");
  uint8_t key;
  do {
    key = ReadKey();
  } while (key != 'Y' && key != 'y' && key != '\r' && key != 'N' && key != 'n');
  SetColor(kLightGrey);
  ClearScreen();
  return key == 'Y' || key == 'y';
}

}  // namespace

void UpdateSettings() {
  if (!Confirm()) EndProcess(0);

  DrawBanner();
  std::string lines[kOlderSettingCount];
  TextFile file;
  OpenSettingsFile(file);
  for (std::string& line : lines) {
    line = file.ReadLine();
    file.SkipLine();
  }
  file.Close();

  SetColor(kLightGreen);
  WriteLine("No Trailing '\\', Example: C:\\RG\\DATA");
  WriteLine("DATA Files Path.");
  Write(" : ");
  SetColor(kWhite);
  std::string data_dir;
  EditField(data_dir, 50);
  lines[0] = data_dir;

  // The rewrite and the append of the two new lines reach the disk as one
  // replacement, committed at its end: a failure or a Break on the way
  // leaves the old file. The append's cut is applied here, in memory, as it
  // would be to the rewritten file (a Ctrl-Z typed into the directory).
  std::string rewritten;
  for (const std::string& line : lines) rewritten += line + "\r\n";
  CutAtEndOfFileMark(rewritten);
  file.Create();
  file.Write(rewritten);

  DrawBanner();
  SetColor(kYellow);
  WriteLine("\xFE Updating RORORIDO.CFG");
  for (int line = kOlderSettingCount + 1; line <= kSettingCount; ++line)
    file.WriteLine(SettingOfLine(line).default_value);
  file.Commit();

  WriteLine("\xFE Done!");
  LineEnd();
  LineEnd();
  ShowCredits();
  SetColor(kLightGrey);
  EndProcess(0);
}
