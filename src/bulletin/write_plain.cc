// The plain bulletin: a box-drawn frame, one row per recent caller, today's
// statistics and the mail lines, with no colour at all.
#include "bulletin/write_plain.h"

#include <charconv>

#include "bulletin/run.h"

namespace {

// Writes the uncoloured bulletin and supplies the helpers for number ranges, padding and
// statistics that the colour bulletins also call. The frame is built once from these widths, which
// add up to 68 and with two edges per box fill 80 columns. Caller rows are assembled by pointer in
// one reused buffer, while statistics and mail lines are ordinary strings. Records are read into
// run.last_on and run.last_call, so each is written out before the next read.
constexpr int kBoxes[] = {5, 7, 8, 22, 21, 5};

std::string BuildPlainFrame() {
  std::string f;
  f += '\xDA';
  f.append(78, '\xC4');
  f += '\xBF';
  f += '\xB3';
  // The title's 17 characters and 31 + 30 spaces fill the 78 columns between the edges.
  f.append(31, ' ');
  f += "Dovizizidudi v1.3";
  f.append(30, ' ');
  f += '\xB3';
  f += '\xC0';
  f.append(78, '\xC4');
  f += '\xD9';
  for (int n : kBoxes) {
    f += '\xDA';
    f.append(static_cast<size_t>(n), '\xC4');
    f += '\xBF';
  }
  // The heads are spelled out, so a change to kBoxes needs the same change here: "   #   " is the
  // 7 of the second box.
  f += "\xB3 New \xB3\xB3   #   \xB3\xB3  Time  \xB3\xB3         Name         \xB3\xB3"
       "      Call From      \xB3\xB3 BPS \xB3";
  for (int n : kBoxes) {
    f += '\xC0';
    f.append(static_cast<size_t>(n), '\xC4');
    f += '\xD9';
  }
  return f;
}

// Trailing spaces shrink as the count grows, so "Calls:   5", "Calls:  38" and "Calls: 100" are
// equally long.
constexpr StatLabels kPlainStats[6] = {
    {"    Calls:   ", "    Calls:  ", "    Calls: "},
    {"  New Users:  ", "  New Users: ", nullptr},
    {"  Posts:  ", "  Posts: ", nullptr},
    {"  U/led:  ", "  U/led: ", nullptr},
    {"  D/led:  ", "  D/led: ", nullptr},
    {"  Feedback:  ", "  Feedback: ", nullptr},
};

// The row at p; returns its end.
char* PutCallerRow(char* p, const LastOnRecord& r) {
  p = r.new_user == 1 ? Put(p, "   *    ") : PutSpaces(p, 8);
  int indent = NumberIndent(r.number);
  if (indent >= 0) {
    p = PutSpaces(p, static_cast<size_t>(indent));
    p = PutDecimal(p, r.number);
  }
  p = PutSpaces(p, 3);
  p = Put(p, r.time);
  p = PutSpaces(p, 3);
  char* cell = p;
  p = Put(p, r.name);
  p = PadFrom(p, cell, 22);
  p = PutSpaces(p, 2);
  cell = p;
  p = Put(p, r.city);
  p = PadFrom(p, cell, 22);
  p = PutSpaces(p, r.speed.size() == 4 ? 2 : 1);
  p = Put(p, r.speed);
  return Put(p, "\r\n");
}

void AppendMailLine(std::string& line, const char* label, const LastCallRecord& r) {
  line += label;
  line += r.system_name;
  line += " \xFA ";
  line += r.second_text;
  line += " \xFA ";
  AppendDecimal(line, r.zone);
  line += ':';
  AppendDecimal(line, r.net);
  line += '/';
  AppendDecimal(line, r.node);
  line += '.';
  AppendDecimal(line, r.point);
  line += "\r\n";
}

}  // namespace

const std::string& PlainFrame() {
  static const std::string frame = BuildPlainFrame();
  return frame;
}

// 20 bytes hold the longest value, the smallest int64_t with its minus sign. No terminator is
// written; the returned end is the only mark of length.
char* PutDecimal(char* p, int64_t value) { return std::to_chars(p, p + 20, value).ptr; }

void AppendDecimal(std::string& out, int64_t value) {
  char text[24];
  out.append(text, PutDecimal(text, value));
}

// With these indents 5, 563, 1042 and 99999 end in the same column (6 + 1, 4 + 3, 3 + 4, 2 + 5),
// while 10 to 99 end one further right. Negative numbers fall in the first range and also get 6.
int NumberIndent(int32_t number) {
  if (number <= 99) return 6;
  if (number <= 999) return 4;
  if (number <= 9999) return 3;
  if (number <= 99999) return 2;
  return -1;
}

std::string StatsItems(const HistoryRecord& today, const StatLabels (&labels)[6]) {
  // The order here is the order on the line and must match the label tables; in HistoryRecord
  // feedback comes before uploads.
  const uint16_t counts[6] = {today.calls,   today.new_users, today.posts,
                              today.uploads, today.downloads, today.feedback};
  std::string items;
  for (int i = 0; i < 6; ++i) {
    const char* label = counts[i] <= 9     ? labels[i].units
                        : counts[i] <= 99  ? labels[i].tens
                        : counts[i] <= 999 ? labels[i].hundreds
                                           : nullptr;
    // A left-out item takes its leading spaces with it, so the next item closes up.
    if (!label) continue;
    items += label;
    AppendDecimal(items, counts[i]);
  }
  return items;
}

void WriteAscBulletin(RunState& run) {
  TextFile& out = run.asc;
  if (IsNo(run.AllowAbort)) out.Write("@!");
  out.Write("@7");
  out.Write(PlainFrame());
  std::string row(kRowRoom, '\0');
  // Counts down to record 0 inclusive, so the row of the latest caller comes last. CallerCount
  // must be 0 or more.
  for (int16_t i = run.CallerCount;; --i) {
    ReadLastOn(run.laston, i, run.last_on);
    char* end = PutCallerRow(row.data(), run.last_on);
    out.Write(std::string_view(row.data(), static_cast<size_t>(end - row.data())));
    if (i == 0) break;
  }
  out.WriteLineEnd();
  if (IsYes(run.ShowStats)) {
    // This comes on top of the line end after the rows, so two empty lines stand before the
    // statistics.
    out.WriteLineEnd();
    out.WriteLine(StatsItems(run.today, kPlainStats));
  }
  out.WriteLineEnd();
  if (run.MailLinesWanted) {
    run.lastcall.Open(kLastCallSize);
    out.WriteLine("Echo Mail Transfers");
    out.WriteLineEnd();
    std::string line;
    ReadLastCall(run.lastcall, 1, run.last_call);
    AppendMailLine(line, "  To: ", run.last_call);
    out.Write(line);
    // The string is reused, and the "To" line has already been written.
    line.clear();
    ReadLastCall(run.lastcall, 0, run.last_call);
    AppendMailLine(line, "From: ", run.last_call);
    out.Write(line);
  }
  // Written with or without mail lines, so without them two empty lines close the body.
  out.WriteLineEnd();
  if (IsYes(run.PauseAtEnd)) out.WriteLine("@9");
}
