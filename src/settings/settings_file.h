// RORORIDO.CFG: the fourteen settings A to N, one per line, each ended by
// CR LF (read also with the LF ends of a Linux editor); the one record of
// them, the defaults, the reads and the writer.
#pragma once

#include <string>

#include "files/files.h"

constexpr int kSettingCount = 14;

// The settings as text, in file order A to N (lines 1 to 14).
struct Settings {
  std::string DataDir;        // A
  std::string BulletinName;   // B
  std::string NumberColor;    // C
  std::string TimeColor;      // D
  std::string NameColor;      // E
  std::string CityColor;      // F
  std::string BaudColor;      // G
  std::string MailerDir;      // H
  std::string EchoToColor;    // I
  std::string EchoFromColor;  // J
  std::string CallerCount;    // K
  std::string PauseAtEnd;     // L
  std::string AllowAbort;     // M
  std::string ShowStats;      // N
};

// The fields of Settings in file order: kSettingFields[0] is line 1 (A).
inline constexpr std::string Settings::* kSettingFields[kSettingCount] = {
    &Settings::DataDir,     &Settings::BulletinName,  &Settings::NumberColor,
    &Settings::TimeColor,   &Settings::NameColor,     &Settings::CityColor,
    &Settings::BaudColor,   &Settings::MailerDir,     &Settings::EchoToColor,
    &Settings::EchoFromColor, &Settings::CallerCount, &Settings::PauseAtEnd,
    &Settings::AllowAbort,  &Settings::ShowStats,
};

// The settings' names in file order, as messages name them.
inline constexpr const char* kSettingNames[kSettingCount] = {
    "DataDir",     "BulletinName",  "NumberColor", "TimeColor",  "NameColor",
    "CityColor",   "BaudColor",     "MailerDir",   "EchoToColor", "EchoFromColor",
    "CallerCount", "PauseAtEnd",    "AllowAbort",  "ShowStats",
};

// The lines of the settings that hold paths.
constexpr int kDataDirLine = 1;
constexpr int kBulletinNameLine = 2;
constexpr int kMailerDirLine = 8;

// What a message calls the setting of `line` (from 1):
// "DataDir (RORORIDO.CFG line 1)".
std::string SettingLabel(int line);

// The line of CallerCount (K), which the bulletin run reads as a number.
constexpr int kCallerCountLine = 11;

// The values of a freshly created file; written out they are 75 bytes.
Settings DefaultSettings();

// Assigns RORORIDO.CFG to `file` and opens it for reading, its lines ended
// as any editor may have saved them (LineEnds::kAnyEditor). Fails through
// RunError.
void OpenSettingsFile(TextFile& file);

// What a message says of a missing settings file: "/srv/bbs: no
// RORORIDO.CFG", the folder searched first.
std::string MissingSettingsLine();

// Lines `first` to `last` (from 1) of the open file, by whole-line reads,
// into their settings; missing lines read as empty.
void ReadSettingLines(TextFile& file, int first, int last, Settings& into);

// The lines of the older layout, which /U converts.
constexpr int kOlderSettingCount = 12;

// True when RORORIDO.CFG ends right after its twelfth line, as a file of
// the older layout does. Fails through RunError.
bool SettingsFileOfOlderLayout();

// Opens RORORIDO.CFG, reads its first fourteen lines by whole-line reads and
// closes it. Fails through RunError.
Settings ReadSettings();

// Replaces RORORIDO.CFG with the fourteen values, each followed by CR LF.
// A failure ends through RunError and leaves the previous file as it was.
void WriteSettings(const Settings& settings);
