// The colour bulletins. The frames are drawn in the terminal's own colour
// language; the rows, statistics and mail lines carry pipe colour codes.
#include "bulletin/write_colour.h"

#include "bulletin/run.h"
#include "bulletin/write_plain.h"

namespace {

// Builds the ANSI and Avatar frames once each, then writes the two colour bulletins around them.
// Both frames take their box widths from this table: the six widths add up to 68, and two edges
// per box bring a row to 80 columns, so a changed width must be balanced by another. The writers
// share WriteRows and WriteMail, which read records into run.last_on and run.last_call one at a
// time, and differ in frame, statistics labels and one empty line. Number ranges, padding and
// statistics come from the plain bulletin's helpers.
constexpr int kBoxes[] = {5, 7, 8, 22, 21, 5};
constexpr char kEsc = '\x1B';

// A column head of the frame's fifth row: spaces before, text, spaces after.
struct Head {
  const char* text;
  int before;
  int after;
};
// Spaces and text together must fill the box: 3 + 1 + 3 = 7 for "#", 9 + 4 + 9 = 22 for "Name".
// The entries match kBoxes from its second width on; the "New" box is drawn separately.
constexpr Head kHeads[] = {{"#", 3, 3}, {"Time", 2, 2}, {"Name", 9, 9}, {"Call From", 6, 6},
                           {"BPS", 1, 1}};

// Appends {ESC} [ params.
void Ansi(std::string& f, const char* params) {
  f += kEsc;
  f += '[';
  f += params;
}

void Run(std::string& f, size_t n, char c) { f.append(n, c); }

std::string BuildAnsiFrame() {
  // The leading 0 resets bold, so grey gives plain black on a light background. White adds bold
  // and sets no background, and therefore relies on the 47 set before it.
  constexpr const char* kGrey = "0;30;47m";
  constexpr const char* kWhite = "1;37m";
  std::string f;
  Ansi(f, "40m");
  Ansi(f, "2J");
  Ansi(f, "0;1;47m");
  f += '\xDA';
  Run(f, 78, '\xC4');
  Ansi(f, kGrey);
  f += '\xBF';

  Ansi(f, kWhite);
  f += '\xB3';
  // 31 spaces, 17 characters of title and 30 spaces make the 78 columns between the edges. A title
  // of another length needs other counts.
  Run(f, 31, ' ');
  Ansi(f, "0;31;47m");
  f += "Dovizizidudi v1.3";
  Run(f, 30, ' ');
  Ansi(f, "30m");
  f += '\xB3';

  Ansi(f, kWhite);
  f += '\xC0';
  Ansi(f, kGrey);
  Run(f, 78, '\xC4');
  f += '\xD9';

  for (size_t i = 0; i < std::size(kBoxes); ++i) {
    f += '\xDA';
    Run(f, static_cast<size_t>(kBoxes[i]), '\xC4');
    Ansi(f, kWhite);
    f += '\xBF';
    // After the last box grey is left out, because the heads row sets it itself.
    if (i + 1 < std::size(kBoxes)) Ansi(f, kGrey);
  }

  Ansi(f, kGrey);
  f += "\xB3 ";
  Ansi(f, "1;33m");
  f += "New ";
  Ansi(f, "37m");
  f += '\xB3';
  for (const Head& h : kHeads) {
    Ansi(f, kGrey);
    f += '\xB3';
    Run(f, static_cast<size_t>(h.before), ' ');
    Ansi(f, "1;33m");
    f += h.text;
    Run(f, static_cast<size_t>(h.after), ' ');
    // Only the foreground changes here; bold stays on from "1;33m", so the edge is bright white.
    Ansi(f, "37m");
    f += '\xB3';
  }

  for (int n : kBoxes) {
    Ansi(f, kGrey);
    f += '\xC0';
    Ansi(f, kWhite);
    Run(f, static_cast<size_t>(n), '\xC4');
    f += '\xD9';
  }
  // Puts the background back to black, so that the text after the frame does not continue on grey.
  Ansi(f, "40m");
  return f;
}

// Avatar: {16}{01}{a} sets attribute a; {19}{c}{n} repeats c n times.
void Attr(std::string& f, uint8_t a) {
  f += '\x16';
  f += '\x01';
  f += static_cast<char>(a);
}

// The count travels as one byte, which limits n to 255; the longest run here is 78.
void Repeat(std::string& f, char c, int n) {
  f += '\x19';
  f += c;
  f += static_cast<char>(n);
}

// Runs of 1 to 3 spaces are plain spaces; longer ones a repeat.
void AvatarSpaces(std::string& f, int n) {
  // A repeat takes three bytes whatever its count, so it saves nothing for runs this short.
  if (n <= 3) {
    Run(f, static_cast<size_t>(n), ' ');
  } else {
    Repeat(f, ' ', n);
  }
}

std::string BuildAvatarFrame() {
  std::string f;
  f += '\x0C';
  Attr(f, 0x7F);
  f += '\xDA';
  Repeat(f, '\xC4', 78);
  Attr(f, 0x70);
  f += '\xBF';

  Attr(f, 0x7F);
  f += '\xB3';
  Repeat(f, ' ', 31);
  Attr(f, 0x74);
  f += "Visitorlist v1.3";
  // This title has 16 characters, so both sides get 31 spaces: 31 + 16 + 31 = 78.
  Repeat(f, ' ', 31);
  Attr(f, 0x70);
  f += '\xB3';

  Attr(f, 0x7F);
  f += '\xC0';
  Attr(f, 0x70);
  Repeat(f, '\xC4', 78);
  f += '\xD9';

  for (size_t i = 0; i < std::size(kBoxes); ++i) {
    f += '\xDA';
    Repeat(f, '\xC4', kBoxes[i]);
    Attr(f, 0x7F);
    f += '\xBF';
    if (i + 1 < std::size(kBoxes)) Attr(f, 0x70);
  }

  Attr(f, 0x70);
  f += "\xB3 ";
  Attr(f, 0x7E);
  f += "New ";
  Attr(f, 0x7F);
  f += '\xB3';
  for (const Head& h : kHeads) {
    Attr(f, 0x70);
    f += '\xB3';
    AvatarSpaces(f, h.before);
    Attr(f, 0x7E);
    f += h.text;
    AvatarSpaces(f, h.after);
    Attr(f, 0x7F);
    f += '\xB3';
  }

  for (int n : kBoxes) {
    Attr(f, 0x70);
    f += '\xC0';
    Attr(f, 0x7F);
    Repeat(f, '\xC4', n);
    f += '\xD9';
  }
  Attr(f, 0x0F);
  f += ' ';
  return f;
}

// Each label ends in the count's colour code, so 12 uploads read "|1512": colour 15, then 12. The
// entries must stay in the order in which StatsItems lists its counts.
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

// Appends "|" and a colour setting: a pipe colour code.
void Pipe(std::string& out, const std::string& colour) {
  out += '|';
  out += colour;
}

char* PutPipe(char* p, const std::string& colour) {
  *p++ = '|';
  return Put(p, colour);
}

// The row at p; returns its end.
char* PutColourRow(char* p, const RunState& run, const LastOnRecord& r) {
  // Only the value 1 marks a new user; 2 or 255 gives the blank lead. Both leads take 8 columns on
  // screen.
  p = r.new_user == 1 ? Put(p, "|12   *    ") : PutSpaces(p, 8);
  int indent = NumberIndent(r.number);
  // From 100000 up the indent is -1 and the number goes out together with its colour code, which
  // moves the rest of the row left.
  if (indent >= 0) {
    p = PutSpaces(p, static_cast<size_t>(indent));
    p = PutPipe(p, run.NumberColor);
    p = PutDecimal(p, r.number);
  }
  p = PutPipe(p, run.TimeColor);
  p = PutSpaces(p, 3);
  p = Put(p, r.time);
  p = PutSpaces(p, 3);
  // The cell starts before its colour code, so the 25 covers "|11" and 22 columns of text. A
  // shorter colour setting leaves more columns for the text.
  char* cell = p;
  p = PutPipe(p, run.NameColor);
  p = Put(p, r.name);
  p = PadFrom(p, cell, 25);
  p = PutSpaces(p, 2);
  cell = p;
  p = PutPipe(p, run.CityColor);
  p = Put(p, r.city);
  p = PadFrom(p, cell, 25);
  // The extra space makes "2400" end in the same column as "14400". Other lengths, such as "300",
  // get one space.
  p = PutSpaces(p, r.speed.size() == 4 ? 2 : 1);
  p = PutPipe(p, run.BaudColor);
  p = Put(p, r.speed);
  return Put(p, "\r\n");
}

void AppendColourMailLine(std::string& line, const char* label, const std::string& colour,
                          const LastCallRecord& r) {
  line += label;
  Pipe(line, colour);
  line += r.system_name;
  line += " |13\xFA ";
  Pipe(line, colour);
  line += r.second_text;
  line += " |13\xFA ";
  Pipe(line, colour);
  AppendDecimal(line, r.zone);
  line += ':';
  AppendDecimal(line, r.net);
  line += '/';
  AppendDecimal(line, r.node);
  line += '.';
  AppendDecimal(line, r.point);
  line += "\r\n";
}

void WriteRows(RunState& run, TextFile& out) {
  // The Put functions check no bounds, so the buffer must hold the longest row beforehand:
  // kRowRoom plus the full length of the five colour settings.
  std::string row(kRowRoom + run.NumberColor.size() + run.TimeColor.size() +
                      run.NameColor.size() + run.CityColor.size() + run.BaudColor.size(),
                  '\0');
  // The test sits at the bottom so that record 0 is written too: a CallerCount of 6 gives 7 rows.
  // CallerCount must not be negative, since the loop ends only on reaching 0.
  for (int16_t i = run.CallerCount;; --i) {
    ReadLastOn(run.laston, i, run.last_on);
    char* end = PutColourRow(row.data(), run, run.last_on);
    out.Write(std::string_view(row.data(), static_cast<size_t>(end - row.data())));
    if (i == 0) break;
  }
}

void WriteMail(RunState& run, TextFile& out) {
  if (!run.MailLinesWanted) return;
  run.lastcall.Open(kLastCallSize);
  out.WriteLine("|13Echo Mail Transfers");
  out.WriteLineEnd();
  std::string line;
  ReadLastCall(run.lastcall, 1, run.last_call);
  AppendColourMailLine(line, "|10  To: ", run.EchoToColor, run.last_call);
  out.Write(line);
  // Without this the "To" line would be written a second time in front of "From".
  line.clear();
  ReadLastCall(run.lastcall, 0, run.last_call);
  AppendColourMailLine(line, "|10From: ", run.EchoFromColor, run.last_call);
  out.Write(line);
}

}  // namespace

const std::string& AnsiFrame() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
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
  // Here the empty line after the rows belongs to the statistics and disappears with them; the
  // ANSI bulletin writes it in either case.
  if (IsYes(run.ShowStats)) {
    out.WriteLineEnd();
    out.WriteLine(StatsItems(run.today, kAvatarStats));
  }
  out.WriteLineEnd();
  WriteMail(run, out);
  if (IsYes(run.PauseAtEnd)) out.WriteLine("@9");
}
