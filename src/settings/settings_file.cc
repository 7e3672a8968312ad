// RORORIDO.CFG: defaults, the whole-line reads, and the writer that
// replaces the file whole.
#include "settings/settings_file.h"

#include "base/maker.h"

Settings DefaultSettings() {
  Settings s;
  for (const SettingRow& row : kSettingRows) s.*row.field = row.default_value;
  return s;
}

void ReadSettingLines(TextFile& file, int first, int last, Settings& into, int16_t* caller_count) {
  for (int line = first; line <= last; ++line) {
    const SettingRow& row = SettingOfLine(line);
    if (row.kind == SettingKind::kCount && caller_count) {
      int32_t count = file.ReadNumber();
      file.SkipLine();
      *caller_count = static_cast<int16_t>(static_cast<uint16_t>(count & 0xFFFF));
      continue;
    }
    into.*row.field = file.ReadWholeLine();
  }
}

std::string SettingLabel(int line) {
  return std::string(SettingOfLine(line).name) + " (" + std::string(kSettingsFileName) + " line " +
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
  for (const SettingRow& row : kSettingRows) file.WriteLine(settings.*row.field);
  file.Commit();
}
