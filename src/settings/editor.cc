// The settings editor: default file, menu, one field edit and one save per
// pass, the data directory check, the quit screen.
#include "settings/editor.h"

#include <string>

#include "base/maker.h"
#include "base/run_error.h"
#include "console/colours.h"
#include "console/console.h"
#include "files/files.h"
#include "settings/field_editor.h"
#include "settings/screens.h"
#include "settings/settings_file.h"

namespace {

// One item a setting, in file order A to N, on rows 4 to 17.
constexpr int kFirstItemRow = 4;
constexpr int kValueColumn = 36;
constexpr uint8_t kLastItemLetter = 'A' + kSettingCount - 1;

void CreateDefaultFile(Settings& settings) {
  ClearScreen();
  SetColor(kLightGreen);
  WriteLine("Creating new configuration file ...");
  LineEnd();
  // "VISLIST.CFG", not the file it writes: scripts that drive /C wait for
  // the words as they stand.
  const ProgressRow row{.y = 3, .label = "Creating VISLIST.CFG : ", .colour = kYellow, .done_mark = kYellow};
  ShowUnderWay(row);
  settings = DefaultSettings();
  WriteSettings(settings);
  Wait(1000);
  ShowDone(row);
  Wait(1000);
}

void DrawMenu(const Settings& settings) {
  ClearScreen();
  SetColor(kLightGreen);
  Write(std::string(kBannerBlocks) + "  " + std::string(kTitle) + " ");
  WriteLine(kAuthorshipNotice);
  LineEnd();
  LineEnd();
  for (const SettingRow& row : kSettingRows) {
    SetColor(kYellow);
    Write(row.menu_label);
    SetColor(kLightRed);
    WriteLine(settings.*row.field);
  }
  LineEnd();
  SetColor(kLightGrey);
  Write("Color Code #'s:  ");
  // Each colour number in its own colour, as the pipe codes show it.
  for (int n = 1; n <= 15; ++n) {
    SetColor(n);
    Write((n < 10 ? "0" : "") + std::to_string(n) + " ");
  }
  LineEnd();
  LineEnd();
  SetColor(kYellow);
  WriteLine("Q. Quit");
  LineEnd();
  SetColor(kLightGrey);
  Write("Command Selection: ");
}

// Bytes are judged one at a time, so the scan code of an extended key counts
// as the character with that code (PgDn is "Q"). Ctrl-L draws the screen
// anew, as full-screen programs do.
uint8_t ReadCommand() {
  for (;;) {
    uint8_t key = ReadKey();
    if (key == 0x0C) RedrawScreen();
    uint8_t upper = key & ~0x20;
    if ((upper >= 'A' && upper <= kLastItemLetter) || upper == 'Q')
      return key;
  }
}

void CheckDataDir(const std::string& data_dir) {
  if (!FileExists(InDirectory(data_dir, kLastOnFileName))) ShowMissingFile(data_dir);
  if (!FileExists(InDirectory(data_dir, kHistoryFileName))) ShowMissingFile(data_dir);
}

[[noreturn]] void ShowQuitScreen() {
  DrawToolBanner("Configuration");
  SetColor(kYellow);
  WriteLine("\xFE Writing RORORIDO.CFG");
  WriteLine("\xFE Done!");
  LineEnd();
  LineEnd();
  ShowCredits();
  EndProcess(0);
}

}  // namespace

void ConfigureSettings() {
  Settings settings;
  bool held = false;
  if (!FileExists(kSettingsFileName)) {
    // Defaults only for a missing file: reading one that is there but
    // unreadable ends on the run-time error that says why, instead of
    // overwriting it; one whose open failed only for a moment is read.
    if (FileIsMissing(kSettingsFileName)) {
      CreateDefaultFile(settings);
    } else {
      settings = ReadSettings();
    }
    held = true;
  }
  for (;;) {
    // A file that vanished since the last save leaves the values held; with
    // nothing held yet, or a file that is there but unreadable, the read
    // itself reports the failure, so no save ever writes values that were
    // not read.
    if (!held || !FileIsMissing(kSettingsFileName)) {
      settings = ReadSettings();
      held = true;
    }
    DrawMenu(settings);
    uint8_t key = ReadCommand();
    SetColor(kLightRed);
    WriteChar(key);
    LineEnd();
    if (key == 'Q' || key == 'q') ShowQuitScreen();
    const SettingRow& row = SettingOfLine((key & ~0x20) - 'A' + 1);
    MoveCursor(kValueColumn, kFirstItemRow + row.line - 1);
    ClearToEndOfLine();
    EditField(settings.*row.field, row.width);
    if (row.field == &Settings::DataDir) CheckDataDir(settings.DataDir);
    WriteSettings(settings);
  }
}

void ShowMissingFile(std::string_view name) {
  ShowNotThere("Error Does Not Exist: ", name);
  SetColor(kLightBlue);
  Write("[");
  SetColor(kWhite);
  Write("\xFE");
  SetColor(kYellow);
  Write(" Hit Enter ");
  SetColor(kWhite);
  Write("\xFE");
  SetColor(kLightBlue);
  Write("]");
  ReadKey();
  SetColor(kLightGrey);
  // The shell's prompt goes on a fresh row.
  LineEnd();
  EndProcess(0);
}
