// The one body of the three bulletins: display codes, frame, caller rows,
// today's statistics and the mail lines, with the empty lines of each form.
#include "bulletin/write_bulletin.h"

#include <charconv>
#include <string>
#include <string_view>

#include "bulletin/caller_row.h"
#include "bulletin/run.h"

const BulletinForm kBulletinForms[3] = {
    {.extension = ".ASC",
     .painter = &kPlainPainter,
     .before_frame = "@7",
     .line_end_after_frame = false,
     .pipe_colours = false,
     .text_cell = 22,
     .uploads_tens = "U/led:",
     .line_end_after_rows = true,
     .line_end_before_stats = true,
     .line_end_after_mail = true},
    {.extension = ".ANS",
     .painter = &kAnsiPainter,
     .before_frame = "",
     .line_end_after_frame = true,
     .pipe_colours = true,
     .text_cell = 25,
     .uploads_tens = "U/led:",
     .line_end_after_rows = true,
     .line_end_before_stats = false,
     .line_end_after_mail = false},
    {.extension = ".AVT",
     .painter = &kAvatarPainter,
     .before_frame = "",
     .line_end_after_frame = true,
     .pipe_colours = true,
     .text_cell = 25,
     .uploads_tens = "U/ed:",  // one letter short, kept on purpose: as it has always been
     .line_end_after_rows = false,
     .line_end_before_stats = true,
     .line_end_after_mail = false},
};

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void PutLine(BulletinOut& out, std::string_view line) {
  Put(out, line);
  Put(out, kLineEnd);
}

// A colour as the form writes it.
std::string Code(const BulletinForm& form, std::string_view colour) {
  return form.pipe_colours ? "|" + std::string(colour) : std::string();
}

void AppendDecimal(std::string& out, int64_t value) {
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A statistics item: its label is the lead, the word in colour 12, and
// spaces that right-align a count of up to `digits` digits, then colour 15
// for the count. A count of more digits, or a negative one, leaves the
// item out.
struct StatItem {
  const char* lead;
  const char* word;
  int32_t HistoryRecord::*count;
  int digits;
};
constexpr StatItem kStats[] = {
    {"    ", "Calls:", &HistoryRecord::calls, 3},
    {"  ", "New Users:", &HistoryRecord::new_users, 2},
    {"  ", "Posts:", &HistoryRecord::posts, 2},
    {"  ", "U/led:", &HistoryRecord::uploads, 2},
    {"  ", "D/led:", &HistoryRecord::downloads, 2},
    {"  ", "Feedback:", &HistoryRecord::feedback, 2},
};

std::string StatsLine(const BulletinForm& form, const HistoryRecord& today) {
  std::string line;
  for (const StatItem& item : kStats) {
    int32_t count = today.*item.count;
    int digits = count <= 9 ? 1 : count <= 99 ? 2 : count <= 999 ? 3 : 4;
    if (count < 0 || digits > item.digits) continue;
    bool short_label = item.count == &HistoryRecord::uploads && digits == 2;
    line += item.lead;
    line += Code(form, "12");
    line += short_label ? form.uploads_tens : item.word;
    line.append(static_cast<size_t>(item.digits - digits + 1), ' ');
    line += Code(form, "15");
    AppendDecimal(line, count);
  }
  return line;
}

std::string MailLine(const BulletinForm& form, const char* label, const std::string& colour,
                     const LastCallRecord& r) {
  const std::string value = Code(form, colour), dot = Code(form, "13") + "\xFA ";
  std::string line = Code(form, "10") + label + value;
  line += r.system_name;
  line += ' ' + dot + value;
  line += r.second_text;
  line += ' ' + dot + value;
  AppendDecimal(line, r.zone);
  line += ':';
  AppendDecimal(line, r.net);
  line += '/';
  AppendDecimal(line, r.node);
  line += '.';
  AppendDecimal(line, r.point);
  return line;
}

void WriteMailLines(RunState& run, const BulletinForm& form, BulletinOut& out) {
  run.lastcall.Open(kLastCallSize);
  PutLine(out, Code(form, "13") + "Echo Mail Transfers");
  Put(out, kLineEnd);
  ReadLastCall(run.lastcall, 1, run.last_call);
  PutLine(out, MailLine(form, "  To: ", run.settings.EchoToColor, run.last_call));
  ReadLastCall(run.lastcall, 0, run.last_call);
  PutLine(out, MailLine(form, "From: ", run.settings.EchoFromColor, run.last_call));
}

RowForm RowFormOf(const BulletinForm& form, const Settings& s) {
  return {Code(form, "12") + "   *    ", Code(form, s.NumberColor), Code(form, s.TimeColor),
          Code(form, s.NameColor),       Code(form, s.CityColor),   Code(form, s.BaudColor),
          form.text_cell};
}

}  // namespace

void WriteBulletin(RunState& run, const BulletinForm& form, BulletinOut& out) {
  const Settings& s = run.settings;
  if (IsNo(s.AllowAbort)) Put(out, "@!");
  Put(out, form.before_frame);
  Put(out, DrawFrame(*form.painter));
  if (form.line_end_after_frame) Put(out, kLineEnd);
  WriteCallerRows(run, RowFormOf(form, s), out);
  if (form.line_end_after_rows) Put(out, kLineEnd);
  if (IsYes(s.ShowStats)) {
    if (form.line_end_before_stats) Put(out, kLineEnd);
    PutLine(out, StatsLine(form, run.today));
  }
  Put(out, kLineEnd);
  if (run.MailLinesWanted) WriteMailLines(run, form, out);
  if (form.line_end_after_mail) Put(out, kLineEnd);
  if (IsYes(s.PauseAtEnd)) PutLine(out, "@9");
}
