// RORORIDO.CFG: defaults, the whole-line read of all fourteen lines, and the
// writer that replaces the file whole.
#include "settings/settings_file.h"

#include "shell/files.h"

std::string Settings::* const kSettingFields[kSettingCount] = {
    &Settings::DataDir,     &Settings::BulletinName, &Settings::NumberColor,
    &Settings::TimeColor,   &Settings::NameColor,    &Settings::CityColor,
    &Settings::BaudColor,   &Settings::MailerDir,    &Settings::EchoToColor,
    &Settings::EchoFromColor, &Settings::CallerCount, &Settings::PauseAtEnd,
    &Settings::AllowAbort,  &Settings::ShowStats,
};

Settings DefaultSettings() {
  Settings s;
  s.DataDir = "C:\\RG\\DATA";
  s.BulletinName = "C:\\RG\\MISC\\LOGON1";
  s.NumberColor = "14";
  s.TimeColor = "10";
  s.NameColor = "11";
  s.CityColor = "09";
  s.BaudColor = "13";
  s.MailerDir = "NO";
  s.EchoToColor = "11";
  s.EchoFromColor = "09";
  s.CallerCount = "6";
  s.PauseAtEnd = "Y";
  s.AllowAbort = "Y";
  s.ShowStats = "Y";
  return s;
}

Settings ReadSettings() {
  Settings s;
  TextFile file;
  file.Assign(kSettingsFileName);
  file.OpenRead();
  for (auto field : kSettingFields) s.*field = file.ReadWholeLine();
  file.Close();
  return s;
}

void WriteSettings(const Settings& settings) {
  TextFile file;
  file.Assign(kSettingsFileName);
  file.Create();
  for (auto field : kSettingFields) file.WriteLine(settings.*field);
  file.Close();
}
