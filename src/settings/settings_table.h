// The fourteen settings A to N, one row each, from which the reader, the
// writer, the defaults, the menu and every message that names a setting
// take what they need. A new setting is a row here and its field in
// Settings, which the row names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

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

// What a value is to the bulletin run, which takes every value as it stands
// but K.
enum class SettingKind {
  kPath,    // a folder, or a path and base name
  kColour,  // a pipe colour: copied after "|"
  kCount,   // CallerCount: read by the run as a number
  kAnswer,  // a Y or N answer
};

struct SettingRow {
  int line;  // in RORORIDO.CFG, from 1; the menu letter and row follow it
  std::string Settings::* field;
  const char* name;  // as messages name it
  SettingKind kind;
  const char* menu_label;  // its letter first, 35 characters: values start in column 36
  uint8_t width;           // of its field in the editor
  const char* default_value;
};

inline constexpr SettingRow kSettingRows[] = {
    {1, &Settings::DataDir, "DataDir", SettingKind::kPath, "A. DATA File Directory [No '\\']  : ", 42,
     "C:\\RG\\DATA"},
    {2, &Settings::BulletinName, "BulletinName", SettingKind::kPath, "B. Filename of display [No .EXT] : ",
     42, "C:\\RG\\MISC\\LOGON1"},
    {3, &Settings::NumberColor, "NumberColor", SettingKind::kColour, "C. Caller Number                 : ",
     2, "14"},
    {4, &Settings::TimeColor, "TimeColor", SettingKind::kColour, "D. Time Logged On                : ",
     2, "10"},
    {5, &Settings::NameColor, "NameColor", SettingKind::kColour, "E. Caller Name                   : ",
     2, "11"},
    {6, &Settings::CityColor, "CityColor", SettingKind::kColour, "F. Call From                     : ",
     2, "09"},
    {7, &Settings::BaudColor, "BaudColor", SettingKind::kColour, "G. Baud Rate                     : ",
     2, "13"},
    {8, &Settings::MailerDir, "MailerDir", SettingKind::kPath, "H. FD Main Directory   [No '\\']  : ", 42,
     "NO"},
    {9, &Settings::EchoToColor, "EchoToColor", SettingKind::kColour, "I. Echo System To                : ",
     2, "11"},
    {10, &Settings::EchoFromColor, "EchoFromColor", SettingKind::kColour,
     "J. Echo System From              : ", 2, "09"},
    {11, &Settings::CallerCount, "CallerCount", SettingKind::kCount, "K. Number Of Callers To Display  : ",
     2, "6"},
    {12, &Settings::PauseAtEnd, "PauseAtEnd", SettingKind::kAnswer, "L. Pause After Displaying File   : ",
     1, "Y"},
    {13, &Settings::AllowAbort, "AllowAbort", SettingKind::kAnswer, "M. Allow Caller To Abort Display : ",
     1, "Y"},
    {14, &Settings::ShowStats, "ShowStats", SettingKind::kAnswer, "N. Display Today's Stats Line    : ", 1,
     "Y"},
};

constexpr int kSettingCount = static_cast<int>(std::size(kSettingRows));

// The row of the setting on `line` (from 1).
constexpr const SettingRow& SettingOfLine(int line) { return kSettingRows[line - 1]; }

// The line of the setting held in `field`.
constexpr int LineOf(std::string Settings::* field) {
  for (const SettingRow& row : kSettingRows)
    if (row.field == field) return row.line;
  return 0;
}

namespace settings_table_checks {
constexpr bool RowsInFileOrder() {
  for (int i = 0; i < kSettingCount; ++i) {
    const SettingRow& row = kSettingRows[i];
    if (row.line != i + 1 || row.menu_label[0] != 'A' + i || std::string_view(row.menu_label).size() != 35)
      return false;
  }
  return true;
}
static_assert(RowsInFileOrder(), "one row a line, lettered A on, each label 35 characters");
static_assert(sizeof(Settings) == sizeof(std::string) * kSettingCount, "a row for every field of Settings");
}  // namespace settings_table_checks

// The lines that the run and the messages name on their own.
constexpr int kDataDirLine = LineOf(&Settings::DataDir);
constexpr int kBulletinNameLine = LineOf(&Settings::BulletinName);
constexpr int kMailerDirLine = LineOf(&Settings::MailerDir);
// CallerCount (K), which the bulletin run reads as a number.
constexpr int kCallerCountLine = LineOf(&Settings::CallerCount);

