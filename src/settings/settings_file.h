// RORORIDO.CFG: the fourteen settings A to N, one per line, each ended by
// CR LF (read also with the LF ends of a Linux editor): the defaults, the
// reads and the writer, and what the values mean to the run.
#pragma once

#include <string>

#include "files/files.h"
#include "settings/settings_table.h"

// What a message calls the setting of `line` (from 1):
// "DataDir (RORORIDO.CFG line 1)".
std::string SettingLabel(int line);

// The values of a freshly created file; written out they are 75 bytes.
Settings DefaultSettings();

// The settings' accepted answers and the mailer's "no"; every other text, a
// trailing blank included, is not one of them.
inline bool IsYes(const std::string& value) { return value == "Y" || value == "y"; }
inline bool IsNo(const std::string& value) { return value == "N" || value == "n"; }
inline bool IsNoMailer(const std::string& value) {
  return value == "NO" || value == "nO" || value == "no" || value == "No";
}

// Assigns RORORIDO.CFG to `file` and opens it for reading, its lines ended
// as any editor may have saved them (LineEnds::kAnyEditor). Fails through
// RunError.
void OpenSettingsFile(TextFile& file);

// What a message says of a missing settings file: "/srv/bbs: no
// RORORIDO.CFG", the folder searched first.
std::string MissingSettingsLine();

// Lines `first` to `last` (from 1) of the open file, by whole-line reads,
// into their settings; missing lines read as empty. With `caller_count`,
// CallerCount's line is read as the bulletin run reads it instead: a
// number, its low 16 bits, and the rest of its line skipped.
void ReadSettingLines(TextFile& file, int first, int last, Settings& into,
                      int16_t* caller_count = nullptr);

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
