// The settings editor: default file, menu, one field edit and one save per
// pass, the data directory check, the quit screen.
#include "settings/editor.h"

#include <cstdio>
#include <string>

#include "settings/field_editor.h"
#include "settings/screens.h"
#include "settings/settings_file.h"
#include "shell/console.h"
#include "shell/files.h"
#include "shell/maker.h"
#include "shell/run_error.h"

namespace {

struct MenuItem {
  char key;
  int row;
  const char* label;  // 35 characters: every value starts in column 36
  std::string Settings::* setting;
  uint8_t width;
};

constexpr int kValueColumn = 36;

const MenuItem kMenu[kSettingCount] = {
    {'A', 4, "A. DATA File Directory [No '\\']  : ", &Settings::DataDir, 42},
    {'B', 5, "B. Filename of display [No .EXT] : ", &Settings::BulletinName, 42},
    {'C', 6, "C. Caller Number                 : ", &Settings::NumberColor, 2},
    {'D', 7, "D. Time Logged On                : ", &Settings::TimeColor, 2},
    {'E', 8, "E. Caller Name                   : ", &Settings::NameColor, 2},
    {'F', 9, "F. Call From                     : ", &Settings::CityColor, 2},
    {'G', 10, "G. Baud Rate                     : ", &Settings::BaudColor, 2},
    {'H', 11, "H. FD Main Directory   [No '\\']  : ", &Settings::MailerDir, 42},
    {'I', 12, "I. Echo System To                : ", &Settings::EchoToColor, 2},
    {'J', 13, "J. Echo System From              : ", &Settings::EchoFromColor, 2},
    {'K', 14, "K. Number Of Callers To Display  : ", &Settings::CallerCount, 2},
    {'L', 15, "L. Pause After Displaying File   : ", &Settings::PauseAtEnd, 1},
    {'M', 16, "M. Allow Caller To Abort Display : ", &Settings::AllowAbort, 1},
    {'N', 17, "N. Display Today's Stats Line    : ", &Settings::ShowStats, 1},
};

void CreateDefaultFile(Settings& settings) {
  ClearScreen();
  SetColor(10);
  WriteLine("Creating new configuration file ...");
  LineEnd();
  SetColor(140);
  Write("\xFE");
  SetColor(14);
  Write(" Creating VISLIST.CFG : ");
  settings = DefaultSettings();
  WriteSettings(settings);
  Wait(1000);
  MoveCursor(1, 3);
  Write("\xFE");
  SetColor(14);
  Write(" Creating VISLIST.CFG : ");
  SetColor(12);
  WriteLine("Done.");
  Wait(1000);
}

void DrawMenu(const Settings& settings) {
  ClearScreen();
  SetColor(10);
  Write("\xB0\xB1\xB2\xB1\xB0  Dovizizidudi v1.3 ");
  WriteLine(kAuthorshipNotice);
  LineEnd();
  LineEnd();
  for (const MenuItem& item : kMenu) {
    SetColor(14);
    Write(item.label);
    SetColor(12);
    WriteLine(settings.*item.setting);
  }
  LineEnd();
  SetColor(7);
  Write("Color Code #'s:  ");
  for (int n = 1; n <= 15; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d ", n);
    SetColor(n);
    Write(number);
  }
  LineEnd();
  LineEnd();
  SetColor(14);
  WriteLine("Q. Quit");
  LineEnd();
  SetColor(7);
  Write("Command Selection: ");
}

// Bytes are judged one at a time, so the scan code of an extended key counts
// as the character with that code (PgDn is "Q").
uint8_t ReadCommand() {
  for (;;) {
    uint8_t key = ReadKey();
    if ((key >= 'A' && key <= 'N') || (key >= 'a' && key <= 'n') || key == 'Q' || key == 'q')
      return key;
  }
}

void CheckDataDir(const std::string& data_dir) {
  if (!FileExists(data_dir + "\\LASTON.DAT")) ShowMissingFile(data_dir);
  if (!FileExists(data_dir + "\\HISTORY.DAT")) ShowMissingFile(data_dir);
}

[[noreturn]] void ShowQuitScreen() {
  DrawToolBanner("Configuration");
  SetColor(14);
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
    SetColor(12);
    WriteChar(key);
    LineEnd();
    if (key == 'Q' || key == 'q') ShowQuitScreen();
    const MenuItem& item = kMenu[(key & ~0x20) - 'A'];
    MoveCursor(kValueColumn, item.row);
    ClearToEndOfLine();
    EditField(settings.*item.setting, item.width);
    if (item.key == 'A') CheckDataDir(settings.DataDir);
    WriteSettings(settings);
  }
}

void ShowMissingFile(std::string_view name) {
  ClearScreen();
  Beep();
  SetColor(7);
  Write("Error Does Not Exist: ");
  SetColor(140);
  Write(name);
  Beep();
  Wait(5000);
  LineEnd();
  SetColor(9);
  Write("[");
  SetColor(15);
  Write("\xFE");
  SetColor(14);
  Write(" Hit Enter ");
  SetColor(15);
  Write("\xFE");
  SetColor(9);
  Write("]");
  ReadKey();
  SetColor(7);
  EndProcess(0);
}
