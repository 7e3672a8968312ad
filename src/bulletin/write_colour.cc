// The colour bulletins. The frames are drawn in the terminal's own colour
// language; the rows, statistics and mail lines carry pipe colour codes.
#include "bulletin/write_colour.h"

#include "bulletin/run.h"
#include "bulletin/write_plain.h"

namespace {

constexpr int kBoxes[] = {5, 7, 8, 22, 21, 5};
constexpr char kEsc = '\x1B';

// A column head of the frame's fifth row: spaces before, text, spaces after.
struct Head {
  const char* text;
  int before;
  int after;
};
constexpr Head kHeads[] = {{"#", 3, 3}, {"Time", 2, 2}, {"Name", 9, 9}, {"Call From", 6, 6},
                           {"BPS", 1, 1}};

std::string Ansi(const char* params) { return std::string(1, kEsc) + "[" + params; }

std::string BuildAnsiFrame() {
  const std::string grey_raised = Ansi("0;30;47m");
  const std::string white = Ansi("1;37m");
  std::string f;
  f += Ansi("40m") + Ansi("2J") + Ansi("0;1;47m") + "\xDA" + std::string(78, '\xC4') +
       grey_raised + "\xBF";
  f += white + "\xB3" + std::string(31, ' ') + Ansi("0;31;47m") + "Dovizizidudi v1.3" +
       std::string(30, ' ') + Ansi("30m") + "\xB3";
  f += white + "\xC0" + grey_raised + std::string(78, '\xC4') + "\xD9";
  for (size_t i = 0; i < std::size(kBoxes); ++i) {
    f += "\xDA" + std::string(static_cast<size_t>(kBoxes[i]), '\xC4') + white + "\xBF";
    if (i + 1 < std::size(kBoxes)) f += grey_raised;
  }
  f += grey_raised + "\xB3 " + Ansi("1;33m") + "New " + Ansi("37m") + "\xB3";
  for (const Head& h : kHeads) {
    f += grey_raised + "\xB3" + std::string(static_cast<size_t>(h.before), ' ') + Ansi("1;33m") +
         h.text + std::string(static_cast<size_t>(h.after), ' ') + Ansi("37m") + "\xB3";
  }
  for (int n : kBoxes)
    f += grey_raised + "\xC0" + white + std::string(static_cast<size_t>(n), '\xC4') + "\xD9";
  f += Ansi("40m");
  return f;
}

// Avatar: {16}{01}{a} sets attribute a; {19}{c}{n} repeats c n times.
std::string Attr(uint8_t a) { return std::string("\x16\x01", 2) + static_cast<char>(a); }
std::string Repeat(char c, int n) {
  return std::string(1, '\x19') + c + static_cast<char>(n);
}

// Runs of 1 to 3 spaces are plain spaces; longer ones a repeat.
std::string AvatarSpaces(int n) {
  return n <= 3 ? std::string(static_cast<size_t>(n), ' ') : Repeat(' ', n);
}

std::string BuildAvatarFrame() {
  std::string f;
  f += "\x0C" + Attr(0x7F) + "\xDA" + Repeat('\xC4', 78) + Attr(0x70) + "\xBF";
  f += Attr(0x7F) + "\xB3" + Repeat(' ', 31) + Attr(0x74) + "Visitorlist v1.3" + Repeat(' ', 31) +
       Attr(0x70) + "\xB3";
  f += Attr(0x7F) + "\xC0" + Attr(0x70) + Repeat('\xC4', 78) + "\xD9";
  for (size_t i = 0; i < std::size(kBoxes); ++i) {
    f += "\xDA" + Repeat('\xC4', kBoxes[i]) + Attr(0x7F) + "\xBF";
    if (i + 1 < std::size(kBoxes)) f += Attr(0x70);
  }
  f += Attr(0x70) + "\xB3 " + Attr(0x7E) + "New " + Attr(0x7F) + "\xB3";
  for (const Head& h : kHeads) {
    f += Attr(0x70) + "\xB3" + AvatarSpaces(h.before) + Attr(0x7E) + h.text +
         AvatarSpaces(h.after) + Attr(0x7F) + "\xB3";
  }
  for (int n : kBoxes) f += Attr(0x70) + "\xC0" + Attr(0x7F) + Repeat('\xC4', n) + "\xD9";
  f += Attr(0x0F) + " ";
  return f;
}

constexpr StatLabels kAnsiStats[6] = {
    {"    |12Calls:   |15", "    |12Calls:  |15", "    |12Calls: |15"},
    {"  |12New Users:  |15", "  |12New Users: |15", nullptr},
    {"  |12Posts:  |15", "  |12Posts: |15", nullptr},
    {"  |12U/led:  |15", "  |12U/led: |15", nullptr},
    {"  |12D/led:  |15", "  |12D/led: |15", nullptr},
    {"  |12Feedback:  |15", "  |12Feedback: |15", nullptr},
};

// The Avatar file's label for 10 to 99 uploads is one letter short.
constexpr StatLabels kAvatarStats[6] = {
    kAnsiStats[0],
    kAnsiStats[1],
    kAnsiStats[2],
    {"  |12U/led:  |15", "  |12U/ed: |15", nullptr},
    kAnsiStats[4],
    kAnsiStats[5],
};

std::string ColourRow(const RunState& run, const LastOnRecord& r) {
  std::string row = r.new_user == 1 ? "|12   *    " : "        ";
  int indent = NumberIndent(r.number);
  if (indent >= 0)
    row += std::string(static_cast<size_t>(indent), ' ') + "|" + run.NumberColor + Decimal(r.number);
  row += "|" + run.TimeColor + "   " + r.time + "   ";
  row += PadTo("|" + run.NameColor + r.name, 25);
  row += "  ";
  row += PadTo("|" + run.CityColor + r.city, 25);
  row += r.speed.size() == 4 ? "  |" : " |";
  row += run.BaudColor + r.speed + "\r\n";
  return row;
}

std::string ColourMailLine(const char* label, const std::string& colour, const LastCallRecord& r) {
  std::string pipe = "|" + colour;
  return label + pipe + r.system_name + " |13\xFA " + pipe + r.second_text + " |13\xFA " + pipe +
         Decimal(r.zone) + ":" + Decimal(r.net) + "/" + Decimal(r.node) + "." + Decimal(r.point) +
         "\r\n";
}

void WriteRows(RunState& run, TextFile& out) {
  for (int16_t i = run.CallerCount;; --i) {
    run.last_on = ReadLastOn(run.laston, i);
    out.Write(ColourRow(run, run.last_on));
    if (i == 0) break;
  }
}

void WriteMail(RunState& run, TextFile& out) {
  if (!run.MailLinesWanted) return;
  run.lastcall.Open(kLastCallSize);
  out.WriteLine("|13Echo Mail Transfers");
  out.WriteLineEnd();
  run.last_call = ReadLastCall(run.lastcall, 1);
  out.Write(ColourMailLine("|10  To: ", run.EchoToColor, run.last_call));
  run.last_call = ReadLastCall(run.lastcall, 0);
  out.Write(ColourMailLine("|10From: ", run.EchoFromColor, run.last_call));
}

}  // namespace

const std::string& AnsiFrame() {
  static const std::string frame = BuildAnsiFrame();
  return frame;
}

const std::string& AvatarFrame() {
  static const std::string frame = BuildAvatarFrame();
  return frame;
}

void WriteAnsBulletin(RunState& run) {
  TextFile& out = run.ans;
  if (IsNo(run.AllowAbort)) out.Write("@!");
  out.WriteLine(AnsiFrame());
  WriteRows(run, out);
  out.WriteLineEnd();
  if (IsYes(run.ShowStats)) out.WriteLine(StatsItems(run.today, kAnsiStats));
  out.WriteLineEnd();
  WriteMail(run, out);
  if (IsYes(run.PauseAtEnd)) out.WriteLine("@9");
}

void WriteAvtBulletin(RunState& run) {
  TextFile& out = run.avt;
  if (IsNo(run.AllowAbort)) out.Write("@!");
  out.WriteLine(AvatarFrame());
  WriteRows(run, out);
  if (IsYes(run.ShowStats)) {
    out.WriteLineEnd();
    out.WriteLine(StatsItems(run.today, kAvatarStats));
  }
  out.WriteLineEnd();
  WriteMail(run, out);
  if (IsYes(run.PauseAtEnd)) out.WriteLine("@9");
}
