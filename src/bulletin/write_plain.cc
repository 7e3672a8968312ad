// The plain bulletin: a box-drawn frame, one row per recent caller, today's
// statistics and the mail lines, with no colour at all.
#include "bulletin/write_plain.h"

#include <charconv>

#include "bulletin/run.h"

namespace {

constexpr int kBoxes[] = {5, 7, 8, 22, 21, 5};

std::string BuildPlainFrame() {
  std::string f;
  f += "\xDA" + std::string(78, '\xC4') + "\xBF";
  f += "\xB3" + std::string(31, ' ') + "Dovizizidudi v1.3" + std::string(30, ' ') + "\xB3";
  f += "\xC0" + std::string(78, '\xC4') + "\xD9";
  for (int n : kBoxes) f += "\xDA" + std::string(n, '\xC4') + "\xBF";
  f += "\xB3 New \xB3\xB3   #   \xB3\xB3  Time  \xB3\xB3         Name         \xB3\xB3"
       "      Call From      \xB3\xB3 BPS \xB3";
  for (int n : kBoxes) f += "\xC0" + std::string(n, '\xC4') + "\xD9";
  return f;
}

constexpr StatLabels kPlainStats[6] = {
    {"    Calls:   ", "    Calls:  ", "    Calls: "},
    {"  New Users:  ", "  New Users: ", nullptr},
    {"  Posts:  ", "  Posts: ", nullptr},
    {"  U/led:  ", "  U/led: ", nullptr},
    {"  D/led:  ", "  D/led: ", nullptr},
    {"  Feedback:  ", "  Feedback: ", nullptr},
};

std::string CallerRow(const LastOnRecord& r) {
  std::string row = r.new_user == 1 ? "   *    " : "        ";
  int indent = NumberIndent(r.number);
  if (indent >= 0) row += std::string(static_cast<size_t>(indent), ' ') + Decimal(r.number);
  row += "   " + r.time + "   ";
  row += PadTo(r.name, 22);
  row += "  ";
  row += PadTo(r.city, 22);
  row += " ";
  if (r.speed.size() == 4) row += " ";
  row += r.speed;
  row += "\r\n";
  return row;
}

std::string MailLine(const char* label, const LastCallRecord& r) {
  return label + r.system_name + " \xFA " + r.second_text + " \xFA " + Decimal(r.zone) + ":" +
         Decimal(r.net) + "/" + Decimal(r.node) + "." + Decimal(r.point) + "\r\n";
}

}  // namespace

const std::string& PlainFrame() {
  static const std::string frame = BuildPlainFrame();
  return frame;
}

std::string Decimal(int64_t value) {
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

int NumberIndent(int32_t number) {
  if (number <= 99) return 6;
  if (number <= 999) return 4;
  if (number <= 9999) return 3;
  if (number <= 99999) return 2;
  return -1;
}

std::string PadTo(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string StatsItems(const HistoryRecord& today, const StatLabels (&labels)[6]) {
  const uint16_t counts[6] = {today.calls,   today.new_users, today.posts,
                              today.uploads, today.downloads, today.feedback};
  std::string items;
  for (int i = 0; i < 6; ++i) {
    const char* label = counts[i] <= 9     ? labels[i].units
                        : counts[i] <= 99  ? labels[i].tens
                        : counts[i] <= 999 ? labels[i].hundreds
                                           : nullptr;
    if (label) items += label + Decimal(counts[i]);
  }
  return items;
}

void WriteAscBulletin(RunState& run) {
  TextFile& out = run.asc;
  if (IsNo(run.AllowAbort)) out.Write("@!");
  out.Write("@7");
  out.Write(PlainFrame());
  for (int16_t i = run.CallerCount;; --i) {
    run.last_on = ReadLastOn(run.laston, i);
    out.Write(CallerRow(run.last_on));
    if (i == 0) break;
  }
  out.WriteLineEnd();
  if (IsYes(run.ShowStats)) {
    out.WriteLineEnd();
    out.WriteLine(StatsItems(run.today, kPlainStats));
  }
  out.WriteLineEnd();
  if (run.MailLinesWanted) {
    run.lastcall.Open(kLastCallSize);
    out.WriteLine("Echo Mail Transfers");
    out.WriteLineEnd();
    run.last_call = ReadLastCall(run.lastcall, 1);
    out.Write(MailLine("  To: ", run.last_call));
    run.last_call = ReadLastCall(run.lastcall, 0);
    out.Write(MailLine("From: ", run.last_call));
  }
  out.WriteLineEnd();
  if (IsYes(run.PauseAtEnd)) out.WriteLine("@9");
}
