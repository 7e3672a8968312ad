// The one body of the three bulletins: display codes, frame, caller rows,
// today's statistics and the mail lines, with the empty lines of each form.
#include "bulletin/write_bulletin.h"

#include <string>
#include <string_view>

#include "bulletin/caller_row.h"
#include "settings/settings_file.h"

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
     .uploads_tens = "U/ed:",  // one letter short: scripts that compare bulletins byte for byte rely on it
     .line_end_after_rows = false,
     .line_end_before_stats = true,
     .line_end_after_mail = false},
};

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void AppendLine(BulletinOut& out, std::string_view line) {
  Append(out, line);
  Append(out, kLineEnd);
}

// A colour as the form writes it.
std::string ColourCode(const BulletinForm& form, std::string_view colour) {
  return form.pipe_colours ? "|" + std::string(colour) : std::string();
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
    line += ColourCode(form, "12");
    line += short_label ? form.uploads_tens : item.word;
    line.append(static_cast<size_t>(item.digits - digits + 1), ' ');
    line += ColourCode(form, "15");
    line += std::to_string(count);
  }
  return line;
}

std::string MailLine(const BulletinForm& form, const char* label, const std::string& colour,
                     const LastCallRecord& r) {
  const std::string value = ColourCode(form, colour), dot = ColourCode(form, "13") + "\xFA ";
  std::string line = ColourCode(form, "10") + label + value;
  line += r.system_name;
  line += ' ' + dot + value;
  line += r.second_text;
  line += ' ' + dot + value;
  line += std::to_string(r.zone);
  line += ':';
  line += std::to_string(r.net);
  line += '/';
  line += std::to_string(r.node);
  line += '.';
  line += std::to_string(r.point);
  return line;
}

void WriteMailLines(MailSource& mail, const BulletinForm& form, const Settings& s, BulletinOut& out) {
  mail.Begin();
  AppendLine(out, ColourCode(form, "13") + "Echo Mail Transfers");
  Append(out, kLineEnd);
  AppendLine(out, MailLine(form, "  To: ", s.EchoToColor, mail.Next()));
  AppendLine(out, MailLine(form, "From: ", s.EchoFromColor, mail.Next()));
}

RowForm RowFormOf(const BulletinForm& form, const Settings& s) {
  return {ColourCode(form, "12") + "   *    ", ColourCode(form, s.NumberColor), ColourCode(form, s.TimeColor),
          ColourCode(form, s.NameColor),       ColourCode(form, s.CityColor),   ColourCode(form, s.BaudColor),
          form.text_cell};
}

}  // namespace

void WriteBulletin(const BulletinForm& form, const BulletinInput& in, BulletinOut& out) {
  const Settings& s = *in.settings;
  if (IsNo(s.AllowAbort)) Append(out, "@!");
  Append(out, form.before_frame);
  Append(out, DrawFrame(*form.painter));
  if (form.line_end_after_frame) Append(out, kLineEnd);
  WriteCallerRows(*in.callers, RowFormOf(form, s), out);
  if (form.line_end_after_rows) Append(out, kLineEnd);
  if (IsYes(s.ShowStats)) {
    if (form.line_end_before_stats) Append(out, kLineEnd);
    AppendLine(out, StatsLine(form, *in.today));
  }
  Append(out, kLineEnd);
  if (in.mail) WriteMailLines(*in.mail, form, s, out);
  if (form.line_end_after_mail) Append(out, kLineEnd);
  if (IsYes(s.PauseAtEnd)) AppendLine(out, "@9");
}
