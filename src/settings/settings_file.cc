// RORORIDO.CFG: defaults, the whole-line reads, and the writer that
// replaces the file whole.
#include "settings/settings_file.h"

#include "base/maker.h"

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

void ReadSettingLines(TextFile& file, int first, int last, Settings& into) {
  for (int line = first; line <= last; ++line) into.*kSettingFields[line - 1] = file.ReadWholeLine();
}

std::string SettingLabel(int line) {
  return std::string(kSettingNames[line - 1]) + " (" + std::string(kSettingsFileName) + " line " +
         std::to_string(line) + ")";
}

std::string MissingSettingsLine() {
  std::string folder = CurrentFolder();
  if (folder.empty()) folder = "the current folder";
  return folder + ": no " + std::string(kSettingsFileName);
}

void OpenSettingsFile(TextFile& file) {
  file.Assign(kSettingsFileName);
  file.OpenReadAnyLineEnds();
}

Settings ReadSettings() {
  Settings s;
  TextFile file;
  OpenSettingsFile(file);
  ReadSettingLines(file, 1, kSettingCount, s);
  file.Close();
  return s;
}

bool SettingsFileOfOlderLayout() {
  TextFile file;
  OpenSettingsFile(file);
  for (int line = 1; line < kOlderSettingCount; ++line) file.ReadWholeLine();
  bool older = false;
  if (!file.AtEnd()) {
    file.ReadWholeLine();
    older = file.AtEnd();
  }
  file.Close();
  return older;
}

void WriteSettings(const Settings& settings) {
  TextFile file;
  file.Assign(kSettingsFileName);
  file.Create();
  for (auto field : kSettingFields) file.WriteLine(settings.*field);
  file.Close();
}
