// The settings editor: default file, menu, one field edit and one save per
// pass, the data directory check, the quit screen; and the page of the
// sysop's own choices in RORORIDO.OPT, behind a key the menu ignores.
#include "settings/editor.h"

#include <string>

#include "base/maker.h"
#include "base/run_error.h"
#include "console/colours.h"
#include "console/console.h"
#include "files/files.h"
#include "settings/field_editor.h"
#include "settings/options_file.h"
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

void DrawBanner() {
  ClearScreen();
  SetColor(kLightGreen);
  Write(std::string(kBannerBlocks) + "  " + std::string(kTitle) + " ");
  WriteLine(kAuthorshipNotice);
  LineEnd();
  LineEnd();
}

void DrawMenu(const Settings& settings) {
  DrawBanner();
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
// anew, as full-screen programs do. `extra`, when not 0, is one more key
// taken.
uint8_t ReadCommand(uint8_t last_letter, uint8_t extra = 0) {
  for (;;) {
    uint8_t key = ReadKey();
    if (key == 0x0C) RedrawScreen();
    uint8_t upper = key & ~0x20;
    if ((upper >= 'A' && upper <= last_letter) || upper == 'Q' || (extra && key == extra))
      return key;
  }
}

constexpr uint8_t kLastOptionLetter = 'A' + std::size(kOptionRows) - 1;
// Where the page says what the file is, as the menu's colour legend.
constexpr int kOptionsNoteRow = 19;

void DrawOptionsPage(std::string_view bytes) {
  DrawBanner();
  for (const OptionRow& row : kOptionRows) {
    SetColor(kYellow);
    Write(row.page_label);
    SetColor(kLightRed);
    WriteLine(OptionValueText(bytes, row));
  }
  MoveCursor(1, kOptionsNoteRow);
  SetColor(kLightGrey);
  WriteLine(std::string(kOptionsFileName) + ": names, numbers and pairs separated by ;");
  LineEnd();
  SetColor(kYellow);
  WriteLine("Q. Back To The Menu");
  LineEnd();
  SetColor(kLightGrey);
  Write("Command Selection: ");
}

// The page of RORORIDO.OPT, drawn from the file at every pass as the menu
// is; each edit saved at once. Esc keeps the value: these settings are new,
// and the menu's rule for its own fields stays as it is.
void EditOptions() {
  for (;;) {
    const std::string bytes = FileIsMissing(kOptionsFileName) ? "" : ReadWholeFile(kOptionsFileName);
    DrawOptionsPage(bytes);
    uint8_t key = ReadCommand(kLastOptionLetter);
    SetColor(kLightRed);
    WriteChar(key);
    LineEnd();
    const uint8_t upper = key & ~0x20;
    if (upper == 'Q') return;
    const size_t index = static_cast<size_t>(upper - 'A');
    const OptionRow& row = kOptionRows[index];
    MoveCursor(kValueColumn, kFirstItemRow + static_cast<int>(index));
    ClearToEndOfLine();
    std::string value = OptionValueText(bytes, row);
    if (EditField(value, row.width)) WriteOptionValue(row, value);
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
    uint8_t key = ReadCommand(kLastItemLetter, kOptionsPageKey);
    SetColor(kLightRed);
    WriteChar(key);
    LineEnd();
    if (key == 'Q' || key == 'q') ShowQuitScreen();
    if (key == kOptionsPageKey) {
      EditOptions();
      continue;
    }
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
