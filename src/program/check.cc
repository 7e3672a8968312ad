// The check: the run's own readers and writers over the sysop's files, the
// bulletins rendered as the preview renders them, and every finding one
// line on standard output. Nothing is created, repaired or swept.
#include "program/check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <string_view>

#include "base/host.h"
#include "base/maker.h"
#include "base/run_error.h"
#include "base/signals.h"
#include "bulletin/bbs_sources.h"
#include "bulletin/records_choice.h"
#include "bulletin/run.h"
#include "bulletin/write_bulletin.h"
#include "files/files.h"
#include "preview/preview_text.h"
#include "preview/render.h"
#include "program/usage.h"
#include "settings/options_file.h"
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

// What the check's judgements share beside the run's own state: what each
// target is, and the size of each bulletin rendered (-1: not rendered).
struct CheckWalk {
  RunState run;
  std::optional<ReplacementTarget> targets[std::size(kBulletinForms)];
  int64_t sizes[std::size(kBulletinForms)] = {-1, -1, -1};
};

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
  Inform(report, "read " + label + ": " + ShownPath(MapPath(dos_name)) + ": " + state);
}

// The byte 1A ends the settings file for every reader: each setting after
// it reads as empty, and the editor's next save writes them so.
void CheckEndMark(CheckReport& report) {
  int line = 0;
  try {
    TextFile file;
    OpenSettingsFile(file);
    for (int i = 1; i <= kSettingCount && line == 0; ++i) {
      file.ReadWholeLine();
      line = file.EndMarkLine();
    }
    file.Close();
  } catch (const RunErrorEnd&) {
    return;  // the run's own read of the file names the failure
  }
  if (line < 1 || line > kSettingCount) return;
  std::string lost = line < kSettingCount ? "the rest of its line and lines " + std::to_string(line + 1) +
                                                 " to " + std::to_string(kSettingCount) + " read"
                                           : "the rest of its line reads";
  Find(report, SettingLabel(line) + ": the byte 1A ends the file here: " + lost + " as empty");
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

// A file the editor saves, found there: its line, with what a save of it
// would meet where that can be told; a bulletin run never writes it.
void InformSaved(CheckReport& report, const std::string& dos_name) {
  std::string state = "there";
  try {
    state += "; " + HowReplaced(CheckReplacement(dos_name, Where::current()), true);
  } catch (const RunErrorEnd&) {
  }
  InformRead(report, dos_name, dos_name, state);
}

// The settings file: there, readable and of this layout, or the finding
// that stops the check.
bool JudgeSettingsFile(CheckReport& report, CheckWalk&) {
  std::string why;
  bool readable = false;
  if (!Step(report, "read ", [&] {
        readable = FileExists(kSettingsFileName);
        if (!readable) why = WhyNotReadable(kSettingsFileName);
      }))
    return false;
  if (readable) {
    InformSaved(report, std::string(kSettingsFileName));
    bool older = false;
    if (!Step(report, "read ", [&] { older = SettingsFileOfOlderLayout(); })) return false;
    if (!older) {
      CheckEndMark(report);
      return true;
    }
    Find(report, "read " + std::string(kSettingsFileName) + ": " +
                     ShownPath(MapPath(std::string(kSettingsFileName))) + ": " +
                     std::to_string(kOlderSettingCount) +
                     " lines, as the older layout has; rororido /U converts it to the " +
                     std::to_string(kSettingCount) + " lines of this one");
    return false;
  }
  const std::string lead = "read " + std::string(kSettingsFileName) + ": ";
  if (why.empty()) Find(report, lead + MissingSettingsLine() + "; rororido /C creates it");
  else Find(report, lead + why);
  return false;
}

// Where the files of a setting are spelled otherwise on disk than the
// setting spells them (MISC there, Misc on disk): the program finds them,
// but a systemd unit's paths must spell them as the disk does. One line.
void InformSpelling(CheckReport& report, const Settings& s, int line,
                    const std::vector<std::string>& dos_names) {
  std::string differ;
  for (const std::string& name : dos_names) {
    std::string on_disk = AbsolutePath(MapPath(name));
    if (on_disk != AbsolutePath(DosToHostPath(name))) differ += (differ.empty() ? "" : ", ") + ShownPath(on_disk);
  }
  if (differ.empty()) return;
  Inform(report, "spelled otherwise on disk: " + SettingLabel(line) + " \"" +
                     s.*SettingOfLine(line).field + "\": " + differ +
                     "; a systemd unit's ReadWritePaths= and PathChanged= need the spelling on disk");
}

// The three bulletins: every check the run makes before it writes, and
// what each target is, for the room its replacement needs.
bool JudgeTargets(CheckReport& report, CheckWalk& walk) {
  const Settings& s = walk.run.settings;
  const std::string label = SettingLabel(kBulletinNameLine);
  std::vector<std::string> names;
  for (size_t i = 0; i < std::size(kBulletinForms); ++i) {
    std::string name = s.BulletinName + kBulletinForms[i].extension;
    names.push_back(name);
    ReplacementTarget target;
    if (!Step(report, "write " + label + ": ",
              [&] { target = CheckReplacement(name, Where::current()); }))
      continue;
    Inform(report, "write " + label + ": " + ShownPath(target.path) + ": " +
                       (target.exists ? "there; " + HowReplaced(target) : "not there yet; a run creates it"));
    walk.targets[i] = target;
  }
  InformSpelling(report, s, kBulletinNameLine, names);
  return true;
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

// The settings' values that the run takes as they are, as far as they
// were read.
bool JudgeValues(CheckReport& report, CheckWalk& walk) {
  const RunState& run = walk.run;
  const Settings& s = run.settings;
  for (const SettingRow& row : kSettingRows) {
    const std::string& value = s.*row.field;
    if (row.kind == SettingKind::kColour && !IsColourText(value))
      Find(report, SettingLabel(row.line) + ": \"" + value +
                       "\" is not two digits: the colour bulletins would show it as text");
  }
  size_t base = s.BulletinName.find_last_of("\\/");
  base = base == std::string::npos ? 0 : base + 1;
  if (s.BulletinName.find('.', base) != std::string::npos)
    Find(report, SettingLabel(kBulletinNameLine) + ": \"" + s.BulletinName +
                     "\" has an extension: a run would write " +
                     s.BulletinName.substr(base) + ".ANS and its kin");
  for (const SettingRow& row : kSettingRows) {
    const std::string& value = s.*row.field;
    if (row.kind != SettingKind::kPath || (row.line == kMailerDirLine && !run.MailLinesWanted)) continue;
    if (HasControlByte(value))
      Find(report, SettingLabel(row.line) + ": \"" + value + "\" holds a control byte");
  }
  return true;
}

// CallerCount against the callers of an early-layout LASTON.DAT, whose
// records K down to 0 must all be there.
bool JudgeCallerCount(CheckReport& report, CheckWalk& walk) {
  const RunState& run = walk.run;
  if (run.layouts.laston.layout != RecordLayout::k1993) return true;
  int64_t callers = run.laston_bytes / static_cast<int64_t>(kLastOnSize);
  if (run.CallerCount >= 0 && run.CallerCount < callers) return true;
  Find(report, SettingLabel(kCallerCountLine) + ": " + std::to_string(run.CallerCount) +
                   " asks for records " + std::to_string(run.CallerCount) +
                   " down to 0, but LASTON.DAT holds " + std::to_string(callers) +
                   (callers == 1 ? " caller" : " callers") + ": a run would fail with error 100");
  return false;
}

// A bulletin as the run would write it, rendered as a caller's screen;
// the preview's warnings are findings.
void JudgeBulletin(CheckReport& report, CheckWalk& walk, size_t which, const std::string& body) {
  const BulletinForm& form = kBulletinForms[which];
  walk.sizes[which] = static_cast<int64_t>(body.size());
  ShownBulletin shown{walk.run.settings.BulletinName + form.extension,
                      RenderBulletin(body, IsAvatarName(form.extension))};
  for (std::string& warning : RowWarnings(shown)) Find(report, std::move(warning));
}

// What a check found on its own, to be told in its place.
void Tell(CheckReport& report, const CheckReport& part) {
  report.lines.insert(report.lines.end(), part.lines.begin(), part.lines.end());
  report.found = report.found || part.found;
}

// LASTON.DAT and HISTORY.DAT, each told on its own (its line, or what
// keeps a run from opening it), then how their layouts are told; and
// where RORORIDO_RECORDS asks for a layout that a file's size or records
// say it does not hold, or neither file tells its own, that finding. True
// when both can be opened.
bool JudgeBbsFiles(CheckReport& report, CheckWalk& walk) {
  const RunState& run = walk.run;
  const RecordsChoice records = run.records;
  const std::string label = SettingLabel(kDataDirLine);
  struct Probe {
    BbsFile which;
    std::string name;
    CheckReport said;
    bool open = false;
    int64_t bytes = 0;
    FileLayout own;
  };
  Probe probes[] = {{BbsFile::kLastOn, InDirectory(run.settings.DataDir, kLastOnFileName)},
                    {BbsFile::kHistory, InDirectory(run.settings.DataDir, kHistoryFileName)}};
  for (Probe& p : probes) {
    RecordFile file;
    file.Assign(p.name, label);
    p.open = Step(p.said, "read ", [&] {
      file.Open(1);
      p.bytes = file.SizeInBytes();
      p.own = OwnLayout(file, p.which, p.bytes);
      file.Close();
    });
  }
  Probe &laston = probes[0], &history = probes[1];
  const bool both = laston.open && history.open;
  const BbsLayouts layouts =
      SettleLayouts(records, laston.own, history.own, laston.bytes, history.bytes);
  const FileLayout* settled[] = {&layouts.laston, &layouts.history};
  for (size_t i = 0; i < std::size(probes); ++i) {
    const Probe& p = probes[i];
    if (!p.open) {
      Tell(report, p.said);
      continue;
    }
    const size_t size = p.which == BbsFile::kLastOn ? LastOnSize(settled[i]->layout)
                                                    : HistorySize(settled[i]->layout);
    InformRead(report, label, p.name, "there, " + Records(p.bytes, size));
  }
  InformSpelling(report, run.settings, kDataDirLine, {laston.name, history.name});
  if (both) Inform(report, "layout: " + LayoutsText(layouts));
  for (size_t i = 0; i < std::size(probes); ++i) {
    const Probe& p = probes[i];
    const std::string file(p.which == BbsFile::kLastOn ? kLastOnFileName : kHistoryFileName);
    if (!p.open) continue;
    if (!both) Inform(report, "layout: " + file + ": " + FileLayoutText(p.which, *settled[i]));
    if (records == RecordsChoice::kAuto || p.own.basis == LayoutBasis::kNeither ||
        p.own.layout == settled[i]->layout)
      continue;
    Find(report, file + ": " + FileLayoutText(p.which, *settled[i]) + ", but its " +
                     (p.own.basis == LayoutBasis::kSize ? "size fits only "
                                                        : "records are well formed only as ") +
                     RecordsOf(p.which, p.own.layout));
  }
  if (!both) return false;
  if (NeitherTold(layouts) && history.bytes > 0)
    Find(report, NeitherToldNote(laston.bytes, history.bytes) +
                     ", or RORORIDO_RECORDS=1993 for the early ones; until then every run says "
                     "so on standard error");
  return true;
}

// RORORIDO.OPT, where it is there: its line, and each line a run cannot
// take, which a run names on standard error and passes over.
bool JudgeOptionsFile(CheckReport& report, CheckWalk& walk) {
  const OptionsRead& read = walk.run.options;
  if (!read.present) return true;
  InformSaved(report, std::string(kOptionsFileName));
  for (const OptionProblem& problem : read.problems)
    Find(report, OptionProblemLine(problem) + "; a run says so on standard error");
  return true;
}

std::string RowsText(size_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

// What each choice of RORORIDO.OPT does to today's rows, against the rows a
// run would show without the file: one line each choice that is set, and
// a finding for one that can do nothing or is cut.
bool JudgeOptionEffects(CheckReport& report, CheckWalk& walk) {
  RunState& run = walk.run;
  const Options& o = run.options.options;
  const RowChoice& choice = *run.choice;
  const std::string lead = std::string(kOptionsFileName) + " ";
  if (!o.HideUserIds.empty() && run.layouts.laston.layout != RecordLayout::k120)
    Find(report, lead + "HideUserIds: no effect: LASTON.DAT is of the early layout, which holds no user ids");
  for (const SpeedPair& pair : o.SpeedText)
    if (pair.to.size() > kShownSpeedMax)
      Find(report, lead + "SpeedText: \"" + pair.to + "\" is cut to " + std::to_string(kShownSpeedMax) +
                       " characters, \"" + pair.to.substr(0, kShownSpeedMax) +
                       "\": a sixth would make rows of 80 columns, and callers an empty row after each");
  if (!o.ExportPlace) Inform(report, lead + "ExportPlace: --export leaves out where callers call from");
  if (!choice.ChangesRows()) return true;
  // The rows without the choices, newest first, and with them.
  std::vector<LastOnRecord> plain, shown;
  if (!Step(report, "read ", [&] {
        if (run.layouts.laston.layout == RecordLayout::k120) {
          ReadNewestCallers(run.laston, run.laston_bytes, run.CallerCount, plain);
          std::reverse(plain.begin(), plain.end());
        } else {
          LastOnRecord r;
          for (int16_t i = 0; i <= run.CallerCount; ++i) {
            ReadLastOn(run.laston, RecordLayout::k1993, run.CallerCount, i, r);
            plain.push_back(r);
          }
        }
        CallerSource& source = *run.callers;
        source.Begin();
        while (const LastOnRecord* caller = source.Next()) shown.push_back(*caller);
      }))
    return true;
  const std::string of = " of the " + RowsText(plain.size()) + " shown without the options";
  auto count = [&](auto&& is) { return std::count_if(plain.begin(), plain.end(), is); };
  if (!o.HideNames.empty())
    Inform(report, lead + "HideNames: leaves out " +
                       std::to_string(count([&](const LastOnRecord& r) { return choice.HidesByName(r); })) + of);
  if (!o.HideUserIds.empty() && run.layouts.laston.layout == RecordLayout::k120)
    Inform(report, lead + "HideUserIds: leaves out " +
                       std::to_string(count([&](const LastOnRecord& r) { return choice.HidesById(r); })) + of);
  if (o.MergeRepeats > 0) {
    size_t merged = 0;
    const LastOnRecord* kept = nullptr;
    for (const LastOnRecord& r : plain) {
      if (kept && choice.Merges(*kept, r)) ++merged;
      else kept = &r;
    }
    Inform(report, lead + "MergeRepeats: merges " + std::to_string(merged) + of +
                       " into a newer call of the same caller");
  }
  if (!o.SpeedText.empty())
    Inform(report, lead + "SpeedText: changes the speed text of " + std::to_string(count([&](const LastOnRecord& r) {
                     return choice.ShownSpeed(r.speed) != r.speed.view();
                   })) + of);
  Inform(report, std::string(kOptionsFileName) + ": " + RowsText(shown.size()) + " with the options, " +
                     std::to_string(plain.size()) + " without" +
                     (shown.size() < plain.size() ? "; LASTON.DAT holds no more callers to fill the places left"
                                                  : ""));
  return true;
}

// The check has told the layouts itself.
bool ForgetNotes(CheckReport&, CheckWalk&) {
  TakeNotes(false);
  return true;
}

// A bad number on line 11 names CallerCount, as every other setting is
// named.
void ExplainBadNumber(RunErrorEnd& e) {
  if (e.code == kBadNumber)
    e.detail += "; " + SettingLabel(kCallerCountLine) + " must be a number: a run would fail with error 106";
}

// An options file that is there but cannot be read stops a run before it
// writes, whatever it holds.
void ExplainOptionsFailure(RunErrorEnd& e) {
  e.detail += "; a run would fail with error " + std::to_string(e.code) + ", every bulletin kept as it is";
}

// The BBS's own codes in a text a caller chose: "|" and two digits, "@"
// and a letter, digit or "!". The bulletins keep them, and the BBS acts on
// them for every caller who sees the rows.
std::vector<std::string> CodesIn(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  std::vector<std::string> codes;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const char next = text[i + 1];
    if (text[i] == '|' && i + 2 < text.size() && digit(next) && digit(text[i + 2]))
      codes.emplace_back(text.substr(i, 3));
    else if (text[i] == '@' && (letter(next) || digit(next) || next == '!'))
      codes.emplace_back(text.substr(i, 2));
  }
  return codes;
}

void FindCodes(CheckReport& report, int64_t record, const char* field, std::string_view text) {
  const std::vector<std::string> codes = CodesIn(text);
  if (codes.empty()) return;
  std::string listed;
  for (const std::string& code : codes) listed += (listed.empty() ? "" : " ") + code;
  Find(report, std::string(kLastOnFileName) + " record " + std::to_string(record) + ": the " +
                   field + " \"" + std::string(text) + "\" holds " + listed +
                   ", codes the BBS acts on for every caller who sees the bulletins");
}

// Every caller the rows show, with the names and places that hold codes.
bool JudgeCallerTexts(CheckReport& report, CheckWalk& walk) {
  std::vector<LastOnRecord> callers;
  std::vector<int64_t> records;
  Step(report, "read ", [&] {
    CallerSource& source = *walk.run.callers;
    source.Begin();
    while (const LastOnRecord* caller = source.Next()) {
      callers.push_back(*caller);
      records.push_back(source.Record());
    }
  });
  for (size_t i = 0; i < callers.size(); ++i) {
    FindCodes(report, records[i], "name", callers[i].name);
    FindCodes(report, records[i], "place", callers[i].city);
  }
  return true;
}

// LASTCALL.FD, when mail lines are wanted: there, and how it is spelled.
bool JudgeMailFile(CheckReport& report, CheckWalk& walk) {
  RunState& run = walk.run;
  if (!run.MailLinesWanted) return true;
  int64_t bytes = 0;
  bool mail = Step(report, "read ", [&] {
    run.lastcall.Open(kLastCallSize);
    bytes = run.lastcall.SizeInBytes();
    run.lastcall.Close();
  });
  if (mail)
    InformRead(report, SettingLabel(kMailerDirLine), run.LastCallPath, "there, " + Records(bytes, kLastCallSize));
  InformSpelling(report, run.settings, kMailerDirLine, {run.LastCallPath});
  return mail;
}

// Room for each new bulletin where its replacement writes, in the order
// the run writes them: the first that would not fit is the run's 101.
bool JudgeRoom(CheckReport& report, CheckWalk& walk) {
  const auto& targets = walk.targets;
  const auto& sizes = walk.sizes;
  for (size_t i = 0; i < std::size(kBulletinForms); ++i) {
    if (!targets[i] || sizes[i] < 0) continue;
    std::optional<RoomShortfall> shortfall = FindRoomShortfall(RoomToReplace(*targets[i], sizes[i]));
    if (!shortfall) continue;
    Find(report, "write " + SettingLabel(kBulletinNameLine) + ": " + ShownPath(targets[i]->path) +
                     ": " + shortfall->what + (shortfall->files == 1 ? " needs " : " need ") +
                     std::to_string(shortfall->needed) + " bytes in " +
                     ShownPath(shortfall->folder) + ", where " +
                     (shortfall->limit.empty()
                          ? "its file system has " + std::to_string(shortfall->room) + " free"
                          : shortfall->limit + " leaves " + std::to_string(shortfall->room)) +
                     ": a run would fail with error 101");
    return false;
  }
  return true;
}

// The report's parts in the order it tells them, whatever the order of the
// steps that find their lines: the settings first, then what is written,
// then what is read.
enum ReportPart { kSettingsPart, kOptionsPart, kTargetsPart, kBbsPart, kMailPart, kCallersPart, kBulletinsPart, kParts };

// How the check tells a step: where its lines go, what leads a failure of
// the step itself, and what a run would do with that failure.
struct StepTelling {
  RunStepId step;
  ReportPart part;
  const char* lead;
  void (*explain)(RunErrorEnd& failure) = nullptr;
  // For the step taken once for each form: each bulletin, as rendered.
  void (*judge_bulletin)(CheckReport&, CheckWalk&, size_t form, const std::string& body) = nullptr;
};

constexpr StepTelling kTellings[] = {
    {RunStepId::kReadOptions, kOptionsPart, "read ", ExplainOptionsFailure},
    {RunStepId::kOpenSettings, kSettingsPart, "read "},
    {RunStepId::kCreateTargets, kTargetsPart, ""},
    {RunStepId::kOpenBbsFiles, kBbsPart, "read "},
    {RunStepId::kReadToday, kBbsPart, "read "},
    {RunStepId::kReadRemainingSettings, kSettingsPart, "read ", ExplainBadNumber},
    {RunStepId::kPrepareMailFile, kMailPart, "read "},
    {RunStepId::kReadCallers, kCallersPart, "read "},
    {RunStepId::kWriteForms, kBulletinsPart, "", nullptr, JudgeBulletin},
};

// A judgement of the check, hung on the step it judges: before the step
// (false keeps the step from being taken: a run would fail there), or once
// it is taken (false: a run would fail at the step all the same). Each
// step's judgements run in this order.
enum When { kBefore, kAfter };
struct Judgement {
  RunStepId step;
  When when;
  ReportPart part;
  bool (*judge)(CheckReport& report, CheckWalk& walk);
};

constexpr Judgement kJudgements[] = {
    {RunStepId::kReadOptions, kAfter, kOptionsPart, JudgeOptionsFile},
    {RunStepId::kOpenSettings, kBefore, kSettingsPart, JudgeSettingsFile},
    {RunStepId::kCreateTargets, kBefore, kTargetsPart, JudgeTargets},
    {RunStepId::kOpenBbsFiles, kBefore, kBbsPart, JudgeBbsFiles},
    {RunStepId::kOpenBbsFiles, kAfter, kBbsPart, ForgetNotes},
    // The values next to their file's lines, though the run reads them
    // after the BBS files: what is wrong with them has nothing to do with
    // those. Lines 3 to 10 come before the number: judged even when it
    // fails.
    {RunStepId::kPrepareMailFile, kAfter, kSettingsPart, JudgeValues},
    {RunStepId::kPrepareMailFile, kAfter, kMailPart, JudgeMailFile},
    // LASTON.DAT's size is known: CallerCount is judged once it is read.
    {RunStepId::kReadCallers, kBefore, kCallersPart, JudgeCallerCount},
    {RunStepId::kReadCallers, kAfter, kCallersPart, JudgeCallerTexts},
    {RunStepId::kReadCallers, kAfter, kOptionsPart, JudgeOptionEffects},
    // The bulletins as far as they were rendered.
    {RunStepId::kWriteForms, kAfter, kBulletinsPart, JudgeRoom},
};

const StepTelling& TellingOf(RunStepId id) {
  for (const StepTelling& telling : kTellings)
    if (telling.step == id) return telling;
  return kTellings[0];
}

// Every judgement of the step at `when`, each into its part; false when
// any says a run would fail.
bool Judge(RunStepId step, When when, CheckReport (&parts)[kParts], CheckWalk& walk) {
  bool sound = true;
  for (const Judgement& j : kJudgements)
    if (j.step == step && j.when == when) sound = j.judge(parts[j.part], walk) && sound;
  return sound;
}

// Each form rendered in memory, in the run's order, until one fails.
void RenderEachForm(const RunStep& step, const StepTelling& telling, CheckReport& part, CheckWalk& walk) {
  for (size_t i = 0; i < std::size(kBulletinForms); ++i) {
    std::string body;
    BulletinOut out(body);
    if (!Step(part, telling.lead, [&] { step.write(walk.run, kBulletinForms[i], out); })) return;
    telling.judge_bulletin(part, walk, i, body);
  }
}

// The run's road, each step judged and, but for the one that creates the
// bulletins, taken as the run takes it: a step whose needs failed is not
// taken, so that nothing is judged on a half-read run. Each failure is a
// finding.
void WalkRoad(CheckReport& report, CheckWalk& walk) {
  CheckReport parts[kParts];
  unsigned sound = 0;
  for (const RunStep& step : kRunSteps) {
    const StepTelling& telling = TellingOf(step.id);
    CheckReport& part = parts[telling.part];
    if ((sound & step.needs) != step.needs || !Judge(step.id, kBefore, parts, walk)) continue;
    // A step taken for each form is judged after, however far its forms got.
    bool taken = true;
    if (step.write) {
      RenderEachForm(step, telling, part, walk);
    } else if (!step.creates) {
      taken = Step(part, telling.lead, [&] {
        try {
          step.take(walk.run);
        } catch (RunErrorEnd& e) {
          if (telling.explain) telling.explain(e);
          throw;
        }
      });
    }
    if (taken && Judge(step.id, kAfter, parts, walk)) sound |= StepBit(step.id);
  }
  for (const CheckReport& part : parts) Tell(report, part);
}

}  // namespace

void Inform(CheckReport& report, std::string line) { report.lines.push_back(EscapeForLog(line)); }

void Find(CheckReport& report, std::string line) {
  report.lines.push_back("found: " + EscapeForLog(line));
  report.found = true;
}

void FindInterruptedRewrites(CheckReport& report, const std::vector<std::string>& dos_names) {
  for (const RecoveryStatus& r : RecoveryFilesFor(dos_names)) {
    const std::string file = r.target.empty() ? "" : ShownPath(r.target);
    const std::string shown = ShownPath(r.path);
    switch (r.state) {
      case Recovery::kNone:
        break;
      case Recovery::kPending:
        Find(report, shown + ": an interrupted rewrite of " + file +
                         " waits for repair; the next run that writes it finishes it");
        break;
      case Recovery::kIncomplete:
        Find(report, shown + ": a recovery file cut short while it was written; " +
                         (file.empty() ? "its file" : file) + " is as it was, and the next run that writes it removes it");
        break;
      case Recovery::kStale:
        Find(report, shown + ": a recovery file made for an earlier file at " + file +
                         ": never applied; the next run that writes it removes it");
        break;
      case Recovery::kAbsent:
        Find(report, shown + ": waits to finish a rewrite of " + file +
                         ", which is not there: never applied; remove " + shown +
                         " unless that file is to come back");
        break;
      case Recovery::kUnproved:
        Find(report, shown + (file.empty() ? "" : ": waits to finish a rewrite of " + file) +
                         " but cannot be proved to be for " + (file.empty() ? "any file" : "the file there now") +
                         " (" + r.reason + "): never applied; " +
                         (file.empty() ? "" : "if the file is torn, put it right, then ") + "remove " + shown);
        break;
      case Recovery::kForeign:
        if (!r.ours)
          Inform(report, "ignored: " + shown + ": another user's file under a recovery name, never applied");
        else
          Find(report, shown + ": not a recovery file to trust (" + r.reason + "): never applied");
        break;
    }
  }
}

void FindUnfinishedWrites(CheckReport& report, const std::string& dos_name) {
  for (const std::string& path : LeftoversBeside(dos_name)) {
    std::string line = ShownPath(path) + ": a hidden file that a killed run left; the next run that writes "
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
    CheckWalk walk;
    RunState& run = walk.run;
    Step(report, "", [&] { run.records = RecordsChoiceFromEnvironment(); });
    WalkRoad(report, walk);
    // Beside every file the program writes: the settings and the bulletins.
    FindUnfinishedWrites(report, std::string(kSettingsFileName));
    FindUnfinishedWrites(report, std::string(kOptionsFileName));
    FindUnfinishedWrites(report, run.settings.BulletinName + kBulletinForms[0].extension);
    std::vector<std::string> written{std::string(kSettingsFileName), std::string(kOptionsFileName)};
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
