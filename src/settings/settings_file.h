// RORORIDO.CFG: the fourteen settings A to N, one per line, each ended by
// CR LF; the defaults, the settings editor's read and the writer.
#pragma once

#include <string>
#include <string_view>

#include "shell/maker.h"

constexpr int kSettingCount = 14;

// The settings as text, in file order A to N.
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
extern std::string Settings::* const kSettingFields[kSettingCount];

// The values of a freshly created file; written out they are 75 bytes.
Settings DefaultSettings();

// Opens RORORIDO.CFG, reads its first fourteen lines by whole-line reads and
// closes it. Missing lines read as empty. Fails through RunError.
Settings ReadSettings();

// Replaces RORORIDO.CFG with the fourteen values, each followed by CR LF.
// A failure ends through RunError and leaves the previous file as it was.
void WriteSettings(const Settings& settings);
