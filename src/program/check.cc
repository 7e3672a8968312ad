// The check: the run's own readers and writers over the sysop's files, the
// bulletins rendered as the preview renders them, and every finding one
// line on standard output. Nothing is created, repaired or swept.
#include "program/check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

#include "base/host.h"
#include "base/maker.h"
#include "base/run_error.h"
#include "base/signals.h"
#include "bulletin/records_choice.h"
#include "bulletin/run.h"
#include "bulletin/write_bulletin.h"
#include "files/files.h"
#include "preview/preview_text.h"
#include "preview/render.h"
#include "program/usage.h"
#include "settings/settings_file.h"

namespace {

// Runs one step as the run would take it; a run-time error or a refusal
// it ends with is a finding, led by `what`, and false.
bool Step(CheckReport& report, std::string_view what, const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const RunErrorEnd& e) {
    Find(report, std::string(what) + e.detail);
  } catch (const RefusalEnd& e) {
    Find(report, std::string(what) + e.reason);
  } catch (const std::bad_alloc&) {
    Find(report, std::string(what) + "out of memory");
  }
  return false;
}

std::string Records(int64_t bytes, size_t record_size) {
  int64_t count = bytes / static_cast<int64_t>(record_size);
  std::string text = std::to_string(count) + (count == 1 ? " record" : " records") + " of " +
                     std::to_string(record_size) + " bytes";
  if (int64_t rest = bytes % static_cast<int64_t>(record_size))
    text += " and " + std::to_string(rest) + " bytes left over";
  return text;
}

// A file the run reads, as its line names it.
void InformRead(CheckReport& report, const std::string& label, const std::string& dos_name,
                const std::string& state) {
  Inform(report, "read " + label + ": " + AbsolutePath(MapPath(dos_name)) + ": " + state);
}

// How a writer of the file replaces it, for its line: by rename, or in
// place and why (and what a full disk can still do there).
std::string HowReplaced(const ReplacementTarget& target, bool by_saves = false) {
  if (!target.in_place) return by_saves ? "a save replaces it by rename" : "replaced by rename";
  std::string how = (by_saves ? "a save rewrites it in place: " : "rewritten in place: ") + target.why_in_place;
  if (!target.recovery_beside) how += "; its recovery file goes in " + StateFolderPath();
  if (!target.copy_on_write.empty())
    how += "; on " + target.copy_on_write + " a full disk can still cut it short, whatever was reserved";
  return how;
}

// The settings file: there and readable, or the finding that stops the check.
bool CheckSettingsFile(CheckReport& report) {
  std::string why;
  bool readable = false;
  if (!Step(report, "read ", [&] {
        readable = FileExists(kSettingsFileName);
        if (!readable) why = WhyNotReadable(kSettingsFileName);
      }))
    return false;
  if (readable) {
    std::string state = "there";
    // What a save of /C or /U would meet; a bulletin run never writes it.
    try {
      state += "; " + HowReplaced(CheckReplacement(std::string(kSettingsFileName), Where::current()), true);
    } catch (const RunErrorEnd&) {
    }
    InformRead(report, std::string(kSettingsFileName), std::string(kSettingsFileName), state);
    return true;
  }
  const std::string lead = "read " + std::string(kSettingsFileName) + ": ";
  if (why.empty()) Find(report, lead + MissingSettingsLine() + "; rororido /C creates it");
  else Find(report, lead + why);
  return false;
}

// The three bulletins: every check the run makes before it writes.
void CheckTargets(CheckReport& report, const Settings& s) {
  const std::string label = SettingLabel(kBulletinNameLine);
  for (const BulletinForm& form : kBulletinForms) {
    std::string name = s.BulletinName + form.extension;
    ReplacementTarget target;
    if (Step(report, "write " + label + ": ",
             [&] { target = CheckReplacement(name, Where::current()); }))
      Inform(report, "write " + label + ": " + AbsolutePath(target.path) + ": " +
                         (target.exists ? "there; " + HowReplaced(target) : "not there yet; a run creates it"));
  }
}

bool IsColourText(const std::string& value) {
  return value.size() == 2 && value[0] >= '0' && value[0] <= '9' && value[1] >= '0' &&
         value[1] <= '9';
}

bool HasControlByte(const std::string& value) {
  for (char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// The settings' values that the run takes as they are.
void CheckValues(CheckReport& report, const RunState& run) {
  const Settings& s = run.settings;
  for (int line : {3, 4, 5, 6, 7, 9, 10}) {
    const std::string& value = s.*kSettingFields[line - 1];
    if (!IsColourText(value))
      Find(report, SettingLabel(line) + ": \"" + value +
                       "\" is not two digits: the colour bulletins would show it as text");
  }
  size_t base = s.BulletinName.find_last_of("\\/");
  base = base == std::string::npos ? 0 : base + 1;
  if (s.BulletinName.find('.', base) != std::string::npos)
    Find(report, SettingLabel(kBulletinNameLine) + ": \"" + s.BulletinName +
                     "\" has an extension: a run would write " +
                     s.BulletinName.substr(base) + ".ANS and its kin");
  for (int line : {kDataDirLine, kBulletinNameLine, kMailerDirLine}) {
    const std::string& value = s.*kSettingFields[line - 1];
    if (line == kMailerDirLine && !run.MailLinesWanted) continue;
    if (HasControlByte(value))
      Find(report, SettingLabel(line) + ": \"" + value + "\" holds a control byte");
  }
}

// CallerCount against the callers of an early-layout LASTON.DAT, whose
// records K down to 0 must all be there.
bool CheckCallerCount(CheckReport& report, const RunState& run) {
  if (run.layout != RecordLayout::k1993) return true;
  int64_t callers = run.laston_bytes / static_cast<int64_t>(kLastOnSize);
  if (run.CallerCount >= 0 && run.CallerCount < callers) return true;
  Find(report, SettingLabel(kCallerCountLine) + ": " + std::to_string(run.CallerCount) +
                   " asks for records " + std::to_string(run.CallerCount) +
                   " down to 0, but LASTON.DAT holds " + std::to_string(callers) +
                   (callers == 1 ? " caller" : " callers") + ": a run would fail with error 100");
  return false;
}

// Each bulletin as the run would write it, rendered as a caller's screen;
// the preview's warnings are findings.
void CheckRows(CheckReport& report, RunState& run) {
  for (const BulletinForm& form : kBulletinForms) {
    std::string body;
    BulletinOut out{.text = &body};
    if (!Step(report, "", [&] { WriteBulletin(run, form, out); })) return;
    ShownBulletin shown{run.settings.BulletinName + form.extension, RenderBulletin(body)};
    for (std::string& warning : RowWarnings(shown)) Find(report, std::move(warning));
  }
}

// The run's road up to its writers, each step checked; false where the
// run would fail, so that the rest is not judged on a half-read run.
bool CheckRun(CheckReport& report, RunState& run, RecordsChoice records) {
  Settings& s = run.settings;
  if (!Step(report, "read ", [&] {
        OpenSettingsFile(run.settings_file);
        ReadSettingLines(run.settings_file, 1, 2, s);
      }))
    return false;
  CheckTargets(report, s);
  // Each BBS file on its own first, so that both are named.
  const std::string data_label = SettingLabel(kDataDirLine);
  const std::string data_files[] = {InDirectory(s.DataDir, kLastOnFileName),
                                    InDirectory(s.DataDir, kHistoryFileName)};
  bool bbs = true;
  for (const std::string& name : data_files) {
    RecordFile probe;
    probe.Assign(name, data_label);
    bbs = Step(report, "read ", [&] {
            probe.Open(1);
            probe.Close();
          }) && bbs;
  }
  bool count_judged = false;
  bbs = bbs && Step(report, "read ", [&] {
          OpenBbsFiles(run, records);
          TakeNotes(false);  // the layout gets its own line below
        });
  if (bbs) {
    InformRead(report, data_label, data_files[0],
               "there, " + Records(run.laston_bytes, LastOnSize(run.layout)));
    InformRead(report, data_label, data_files[1],
               "there, " + Records(run.history_bytes, HistorySize(run.layout)));
    Inform(report, std::string("layout: ") +
                       (run.layout == RecordLayout::k120
                            ? "the 128- and 132-byte records of BBS versions 1.20 and later, "
                            : "the early 92- and 45-byte records, ") +
                       LayoutReason(records));
    bool today = Step(report, "read ", [&] { run.today = ReadTodayHistory(run.history, run.layout); });
    // LASTON.DAT's size is known: CallerCount is judged once it is read.
    count_judged = true;
    bbs = today;
  }
  // Lines 3 to 10 come before the number: judged even when it fails.
  bool settings = Step(report, "read ", [&] { ReadRemainingSettings(run); });
  PrepareMailFile(run);
  CheckValues(report, run);
  if (run.MailLinesWanted) {
    int64_t bytes = 0;
    bool mail = Step(report, "read ", [&] {
      run.lastcall.Open(kLastCallSize);
      bytes = run.lastcall.SizeInBytes();
      run.lastcall.Close();
    });
    if (mail)
      InformRead(report, SettingLabel(kMailerDirLine), run.LastCallPath,
                 "there, " + Records(bytes, kLastCallSize));
    bbs = bbs && mail;
  }
  bool count = !(count_judged && settings) || CheckCallerCount(report, run);
  bool callers = !(count_judged && settings) ||
                 Step(report, "read ", [&] { ReadCallers(run, records); });
  return bbs && settings && count && callers;
}

}  // namespace

void Inform(CheckReport& report, std::string line) { report.lines.push_back(EscapeForLog(line)); }

void Find(CheckReport& report, std::string line) {
  report.lines.push_back("found: " + EscapeForLog(line));
  report.found = true;
}

void FindInterruptedRewrites(CheckReport& report, const std::vector<std::string>& dos_names) {
  for (const RecoveryStatus& r : RecoveryFilesFor(dos_names)) {
    const std::string& file = r.target;
    switch (r.state) {
      case Recovery::kNone:
        break;
      case Recovery::kPending:
        Find(report, r.path + ": an interrupted rewrite of " + file +
                         " waits for repair; the next run that writes it finishes it");
        break;
      case Recovery::kIncomplete:
        Find(report, r.path + ": a recovery file cut short while it was written; " +
                         (file.empty() ? "its file" : file) + " is as it was, and the next run that writes it removes it");
        break;
      case Recovery::kStale:
        Find(report, r.path + ": a recovery file made for an earlier file at " + file +
                         ": never applied; the next run that writes it removes it");
        break;
      case Recovery::kAbsent:
        Find(report, r.path + ": waits to finish a rewrite of " + file +
                         ", which is not there: never applied; remove " + r.path +
                         " unless that file is to come back");
        break;
      case Recovery::kUnproved:
        Find(report, r.path + (file.empty() ? "" : ": waits to finish a rewrite of " + file) +
                         " but cannot be proved to be for " + (file.empty() ? "any file" : "the file there now") +
                         " (" + r.reason + "): never applied; " +
                         (file.empty() ? "" : "if the file is torn, put it right, then ") + "remove " + r.path);
        break;
      case Recovery::kForeign:
        if (!r.ours)
          Inform(report, "ignored: " + r.path + ": another user's file under a recovery name, never applied");
        else
          Find(report, r.path + ": not a recovery file to trust (" + r.reason + "): never applied");
        break;
    }
  }
}

void FindUnfinishedWrites(CheckReport& report, const std::string& dos_name) {
  for (const std::string& path : LeftoversBeside(dos_name)) {
    std::string line = path + ": a hidden file that a killed run left; the next run that writes "
                              "beside it removes it";
    if (std::find(report.lines.begin(), report.lines.end(), "found: " + EscapeForLog(line)) ==
        report.lines.end())
      Find(report, line);
  }
}

int RunCheck(const std::vector<std::string>& args) {
  if (!args.empty()) {
    ShowUsageError();
    return 1;
  }
  CheckReport report;
  try {
    RecordsChoice records = RecordsChoice::kAuto;
    Step(report, "", [&] { records = RecordsChoiceFromEnvironment(); });
    RunState run;
    if (CheckSettingsFile(report) && CheckRun(report, run, records)) CheckRows(report, run);
    // Beside every file the program writes: the settings and the bulletins.
    FindUnfinishedWrites(report, std::string(kSettingsFileName));
    FindUnfinishedWrites(report, run.settings.BulletinName + kBulletinForms[0].extension);
    std::vector<std::string> written{std::string(kSettingsFileName)};
    for (const BulletinForm& form : kBulletinForms)
      written.push_back(run.settings.BulletinName + form.extension);
    FindInterruptedRewrites(report, written);
  } catch (const BreakEnd&) {
    // Break in a long read: it ends the check as it ends every command.
    return kBreakExitCode;
  }
  if (BreakPending()) return kBreakExitCode;
  std::string out;
  for (const std::string& line : report.lines) out += line + "\n";
  if (!report.found) out += "nothing found\n";
  if (int err = WriteAll(1, out)) {
    WriteAll(2, std::string("rororido: standard output: ") + std::strerror(err) + "\n");
    return 1;
  }
  return report.found ? 1 : 0;
}
