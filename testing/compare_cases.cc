// compare_cases SEED TRIAL FOLDER: writes one randomised case into FOLDER
// (an absolute path, not yet there) for scripts/compare_builds.sh, which
// writes each case twice and runs two builds of the program on it. The
// same seed and trial always give the same bytes.
//
// FOLDER/case   the BBS folder the commands run in
// FOLDER/home   HOME
// FOLDER/tmp    TMPDIR
// FOLDER/run/environment   NAME=VALUE lines, the whole environment
// FOLDER/run/about         what was chosen, one line
// FOLDER/run/N/arguments   step N's arguments, one a line (N from 1)
// FOLDER/run/N/keys        step N's standard input, the key bytes
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "testing/record_builder.h"

namespace {

// splitmix64: small, and the same on every machine, unlike the standard
// library's distributions.
class Random {
 public:
  // The product is taken before the xor, so seed 0 with trial 5 starts from state 5. The
  // multiplier is odd, so two seeds never share a start state for the same trial. Four draws are
  // thrown away before the first choice is made.
  Random(uint64_t seed, uint64_t trial) : state_(seed * 0x9E3779B97F4A7C15ull ^ trial) {
    for (int i = 0; i < 4; ++i) Next();
  }
  // Steps the state by an odd constant, wrapping modulo 2^64, and scrambles a copy of it. The
  // state itself stays unscrambled, so it passes through all 2^64 values before it repeats.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. For n of zero or less the answer is 0 and no number is drawn, so such a call
  // leaves the later choices where they were.
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // Both ends are included: Between(2, 10) is 2 + Below(9), which gives 2 to 10. A hi below lo
  // gives lo.
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  // True for p of the hundred values 0 to 99, so 0 is never true and 100 always is. One number is
  // drawn whatever p is.
  bool Percent(int p) { return Below(100) < p; }
  int32_t Int32() { return static_cast<int32_t>(Next()); }
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }
  // The list must not be empty: Below(0) is 0, and there is no item 0 to return. The result refers
  // into the list, so it may be used only while the list lives.
  template <typename T>
  const T& Pick(const std::vector<T>& items) { return items[Below(static_cast<int>(items.size()))]; }

 private:
  // The only source of chance in a case. Each draw moves it on, so adding, removing or reordering
  // a draw anywhere changes the choices after it for the same seed and trial.
  uint64_t state_;
};

// One row of a weighted choice: its weight, a name for the case's
// description and for the code that acts on it, and whether it makes the
// run fail.
constexpr bool kFlaw = true;
struct Weighted {
  // Relative to the other rows of the table; the weights need not add up to 100.
  int weight;
  // A view, not a copy: the text must outlive the table, as the string literals used here do.
  std::string_view name;
  bool flaw = false;
};

// A sound case (about half of them) chooses no flaw, so that the writers
// are reached as often as the failures are.
template <typename Row>
const Row& ChooseRow(Random& random, const std::vector<Row>& rows, bool sound = false) {
  // Only the rows that can be chosen count. In kRecordsChoices the weights add up to 100, but a
  // sound case leaves out the flaws (3 + 2 + 2) and draws below 93.
  int total = 0;
  for (const Row& row : rows)
    if (!(sound && row.flaw)) total += row.weight;
  int at = random.Below(total);
  // Walks the rows, taking off each weight until the draw falls inside one. With kMailCalls a draw
  // of 80 passes "2" (75), leaves 5, and 5 < 8 picks "0". The rows skipped here must be the ones
  // left out of the total, or the draw would land on the wrong row.
  for (const Row& row : rows) {
    if (sound && row.flaw) continue;
    if (at < row.weight) return row;
    at -= row.weight;
  }
  // Not reached while a usable row has a positive weight, because the draw is below the total.
  return rows.back();
}

// For tables where the name alone is wanted. Many names are the value itself; others are markers
// that the caller must turn into something, such as "unset" or "drive letter".
std::string_view Choose(Random& random, const std::vector<Weighted>& rows, bool sound = false) {
  return ChooseRow(random, rows, sound).name;
}

// One start of the program. The arguments are stored one a line, so an argument must not hold a
// line feed, while an empty one becomes an empty line. The keys are written by length and may hold
// any byte, zero included.
struct Step {
  std::vector<std::string> arguments;
  std::string keys;
};

// The state that the choosing and writing functions share, filled in as main goes along. Later
// functions read what earlier ones set: WriteBbsFiles sets callers for CallerCount, and
// ChooseSettings sets bulletin for WriteOldBulletins.
struct Case {
  std::string root;  // FOLDER
  std::string bbs;   // FOLDER/case
  std::vector<std::string> environment;
  std::vector<Step> steps;
  // Collects remarks, mostly on choices that differ from the usual one. WriteRun joins them with
  // "; " after the command's name, so it has to run after everything that adds one.
  std::vector<std::string> about;
  std::string command;  // the row of kCommands
  // Passed to Choose, it leaves out the rows marked kFlaw; a few functions also test it directly
  // before they pick something bad.
  bool sound = false;
  std::string bulletin;  // BulletinName, as a path from the case folder
  bool early = true;    // the layout the BBS files are written in
  int callers = 0;      // records in LASTON.DAT
};

// Reports errno, so it must be called straight after the call that failed, before anything else
// can change it. It ends the program, so callers need no error path, and what was written so far
// stays on disk.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "compare_cases: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// A folder that is already there is accepted. The chmod is needed because mkdir takes the umask's
// bits away from the mode, and the result must not depend on the umask.
void MakeFolder(const std::string& path, mode_t mode = 0755) {
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) Fail(path);
  if (::chmod(path.c_str(), mode) != 0) Fail(path);
}

// O_EXCL makes a path that already exists an error, so nothing is overwritten and a second run
// into a filled folder stops. The final mode is set through the open descriptor: the umask has no
// say, and a file of mode 0 can still be filled first.
void WriteFile(const std::string& path, std::string_view bytes, mode_t mode = 0644) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Fail(path);
  if (WriteAll(fd, bytes) != 0 || ::fchmod(fd, mode) != 0 || ::close(fd) != 0) Fail(path);
}

// Each line gets its line feed, the last one too; an empty list gives an empty file.
void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  WriteFile(path, text);
}

// Backslashes for slashes, as a DOS sysop types a path.
std::string Dos(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string Number(int64_t n) { return std::to_string(n); }

// ---- The environment -------------------------------------------------

const std::vector<Weighted> kZones = {
    {80, "UTC"}, {8, "America/Chicago"}, {6, "EST5EDT"}, {6, ""}};
// Whole NAME=VALUE entries, unlike the zones, which are values only. The empty row adds no entry.
const std::vector<Weighted> kLocales = {
    {70, "LC_ALL=C.UTF-8"}, {10, "LC_ALL=C"}, {8, "LANG=C.UTF-8"},
    {6, "LC_CTYPE=POSIX"},  {6, ""}};
// "unset" leaves the variable out, while the empty row sets it to an empty value: two different
// cases for the program.
const std::vector<Weighted> kRecordsChoices = {
    {60, "unset"}, {12, "1993"}, {12, "1.20"}, {6, "auto"}, {3, ""},
    {3, "1.2", kFlaw}, {2, "AUTO", kFlaw}, {2, "1993 ", kFlaw}};
const std::vector<Weighted> kTerms = {
    {70, "unset"}, {10, "dumb"}, {8, "xterm-256color"}, {6, "vt100"}, {6, "no-such-terminal"}};

// Needs the command, sound and early already chosen. The list starts afresh with HOME and TMPDIR
// inside the case's own folder; nothing is taken over from this process's environment.
void ChooseEnvironment(Case& c, Random& random) {
  c.environment = {"HOME=" + c.root + "/home", "TMPDIR=" + c.root + "/tmp"};
  if (std::string_view zone = Choose(random, kZones); !zone.empty())
    c.environment.push_back("TZ=" + std::string(zone));
  if (std::string_view locale = Choose(random, kLocales); !locale.empty())
    c.environment.emplace_back(locale);
  std::string_view records = Choose(random, kRecordsChoices, c.sound);
  // A sound case must not name the layout that its files are not written in: "1.20" is dropped for
  // early files and "1993" for current ones. Other cases keep the mismatch.
  if (c.sound && records == (c.early ? "1.20" : "1993")) records = "unset";
  if (records != "unset") {
    c.environment.push_back("RORORIDO_RECORDS=" + std::string(records));
    c.about.push_back("RORORIDO_RECORDS=\"" + std::string(records) + "\"");
  }
  if (std::string_view term = Choose(random, kTerms); term != "unset")
    c.environment.push_back("TERM=" + std::string(term));
  // The variable is set to an empty value half the time, so that a program which only asks whether
  // it exists is told apart from one that reads it.
  if (random.Percent(c.command == "preview" ? 25 : 5))
    c.environment.push_back(random.Percent(50) ? "NO_COLOR=1" : "NO_COLOR=");
}

// ---- The BBS's records -----------------------------------------------

const std::vector<std::string> kNames = {
    "Marla Quickfoot", "Ozzie Bramble", "The Gray Modem", "Sysop", "Dot Matrix",
    "Ingrid Halvorsen-Lunde", "M\x81ller \x8E\x99", "|12Red |09Blue", "@9Pause@!",
    "Esc\x1B[2JCode", "", "A Name Well Past The Width Of Its Field Here",
    "Tab\tand\x07" "Bell", "\xDB\xB2\xB1\xB0 Blocks"};
// Besides plain cities there are an empty one, one longer than the field, bytes above 0x7F, a
// colour code and line ends inside the text.
const std::vector<std::string> kCities = {
    "Duluth, MN", "Thunder Bay, ON", "Grand Marais, MN 55604", "Local", "",
    "Se\xA4or City", "A Place Longer Than Its Thirty Characters", "|07Gray", "CR\rLF\n"};
const std::vector<std::string> kSpeedTexts = {
    "Local", "2400", "14400", "28800", "33600", "115200", "", "9600", "ab"};
// The current layout holds the speed as a number, where the early one holds a text from the list
// above. A negative speed and both limits of the type are among them.
const std::vector<int32_t> kSpeeds = {
    0, 2400, 14400, 33600, 115200, -1, INT32_MAX, INT32_MIN, 300};
const std::vector<std::string> kSystems = {
    "Northern Lights Hub", "Iron Range Relay", "", "A System Name Longer Than Thirty",
    "|14Yellow \xC4\xC4"};
const std::vector<std::string> kSecondTexts = {
    "Duluth Echo Exchange", "Mesabi Net Gateway", "",
    "A Second Text Well Past Its Forty Characters Of Room", "@7hidden"};

// Four times in ten the text is odd: empty, the right shape with impossible numbers, too short, or
// too long. Otherwise it is HH:MM, five characters and the closing zero, which fit the buffer.
std::string TimeText(Random& random) {
  switch (random.Below(10)) {
    case 0: return "";
    case 1: return "25:99";
    case 2: return "1:5";
    case 3: return "12:00 pm";
    default: {
      char text[8];
      std::snprintf(text, sizeof text, "%02d:%02d", random.Below(24), random.Below(60));
      return text;
    }
  }
}

// Eight times in twelve the count is an ordinary 0 to 60. The other four reach negative counts,
// large ones, the two limits of the type and any 32-bit value.
int32_t Count(Random& random) {
  switch (random.Below(12)) {
    case 0: return -random.Between(1, 1000);
    case 1: return random.Between(100, 99999);
    case 2: return random.Percent(50) ? INT32_MAX : INT32_MIN;
    case 3: return random.Int32();
    default: return random.Between(0, 60);
  }
}

// With 20 percent, about 80 in 100 flags are 0, 16 are 1 and 4 are a random byte, which can itself
// be 0 or 1. The random byte shows how the program treats a flag that is neither.
uint8_t Flag(Random& random, int percent_set) {
  if (!random.Percent(percent_set)) return 0;
  return random.Percent(80) ? 1 : random.Byte();
}

std::string EarlyCaller(Random& random, uint8_t filler) {
  LastOnRecord r;
  r.number = random.Percent(90) ? random.Between(1, 9999) : random.Int32();
  r.name = random.Pick(kNames);
  r.city = random.Pick(kCities);
  r.speed = random.Pick(kSpeedTexts);
  r.time = TimeText(random);
  r.new_user = Flag(random, 20);
  return LastOnBytes(r, filler);
}

std::string CurrentCaller(Random& random, uint8_t filler) {
  LastOn120 r;
  r.number = random.Percent(90) ? random.Between(1, 9999) : random.Int32();
  r.name = random.Pick(kNames);
  r.city = random.Pick(kCities);
  r.speed = random.Pick(kSpeeds);
  r.logon = random.Percent(85) ? 946684800 + random.Between(0, 86399) : random.Int32();
  r.new_user = Flag(random, 20);
  r.invisible = Flag(random, 12);
  r.node = random.Byte();
  r.user_id = random.Between(1, 500);
  r.logoff = random.Percent(20) ? 0 : r.logon + random.Between(60, 3600);
  return LastOn120Bytes(r, filler);
}

// The counts are drawn the same way for both layouts; only the function that turns them into bytes
// differs.
std::string Day(Random& random, bool early, uint8_t filler) {
  HistoryRecord r;
  for (int32_t HistoryRecord::*count : kHistoryCounts) r.*count = Count(random);
  return early ? HistoryBytes(r, filler) : History120Bytes(r, filler);
}

// Where the plain range is not taken, the cast keeps the low 16 bits of the draw, so any value
// from 0 to 65535 can turn up. The point is mostly 0.
std::string MailCall(Random& random, uint8_t filler) {
  LastCallRecord r;
  r.system_name = random.Pick(kSystems);
  r.second_text = random.Pick(kSecondTexts);
  r.zone = static_cast<uint16_t>(random.Percent(80) ? random.Between(1, 6) : random.Next());
  r.net = static_cast<uint16_t>(random.Percent(80) ? random.Between(1, 999) : random.Next());
  r.node = static_cast<uint16_t>(random.Percent(80) ? random.Between(0, 9999) : random.Next());
  r.point = static_cast<uint16_t>(random.Percent(70) ? 0 : random.Next());
  return LastCallBytes(r, filler);
}

// 0xEE is listed twice to double its odds: two picks in five from the list. WriteBbsFiles draws
// one filler and uses it for all the records of a case.
uint8_t Filler(Random& random) {
  static const std::vector<uint8_t> kFillers = {0xEE, 0xEE, 0x00, 0x20, 0xFF};
  return random.Percent(90) ? random.Pick(kFillers) : random.Byte();
}

// How many records a file holds: mostly a few, sometimes none, sometimes a
// count whose size both layouts fit (32 early callers or 23 current ones
// are 2944 bytes; 44 early days or 15 current ones 1980).
const std::vector<Weighted> kCallerCounts = {
    {6, "none"}, {10, "one"}, {50, "few"}, {24, "many"}, {6, "both layouts"}, {4, "hundreds"}};
// "none" is a flaw here but not in kCallerCounts, so a sound case may have no callers but has at
// least one day.
const std::vector<Weighted> kDayCounts = {
    {5, "none", kFlaw}, {25, "one"}, {50, "few"}, {10, "many"}, {10, "both layouts"}};

int RecordCount(Random& random, std::string_view how, int both_early, int both_current, bool early) {
  if (how == "none") return 0;
  if (how == "one") return 1;
  if (how == "few") return random.Between(2, 10);
  if (how == "many") return random.Between(11, 40);
  // The counts make the file's size a whole number of records either way: 32 x 92 and 23 x 128 are
  // both 2944, 44 x 45 and 15 x 132 both 1980. The size alone then cannot tell the layouts apart.
  if (how == "both layouts") return early ? both_early : both_current;
  return random.Between(100, 300);
}

// What becomes of a record file after it is written.
const std::vector<Weighted> kDamages = {
    {74, "whole"}, {5, "missing", kFlaw}, {4, "empty", kFlaw}, {5, "cut short", kFlaw},
    {4, "bytes over", kFlaw}, {5, "bytes changed", kFlaw}, {1, "a folder", kFlaw},
    {2, "lower-case name"}};

// Writes `bytes` as `name` in `folder`, damaged as the table chose.
void WriteRecordFile(Case& c, Random& random, const std::string& folder, const std::string& name,
                     std::string bytes, size_t record_size) {
  std::string_view damage = Choose(random, kDamages, c.sound);
  if (damage != "whole") c.about.push_back(name + " " + std::string(damage));
  std::string path = folder + "/" + name;
  // Nothing is written, but the remark above is already made, so the description still tells why
  // the file is not there.
  if (damage == "missing") return;
  if (damage == "a folder") return MakeFolder(path);
  if (damage == "empty") bytes.clear();
  // Takes off 1 to record_size - 1 bytes, so the end falls inside a record: three records of 92
  // bytes (276) shrink to between 185 and 275. A file without records is left as it is.
  if (damage == "cut short" && !bytes.empty())
    bytes.resize(bytes.size() - std::min(bytes.size(), size_t(random.Between(1, int(record_size) - 1))));
  // Adds less than one record, so the size stops being a whole number of records, even for a file
  // that had none.
  if (damage == "bytes over")
    bytes.append(size_t(random.Between(1, int(record_size) - 1)), char(Filler(random)));
  // Keeps the size and stores a random byte at up to six places. A place can be hit twice, or get
  // the byte it already had.
  if (damage == "bytes changed")
    for (int i = random.Between(1, 6); i > 0 && !bytes.empty(); --i)
      bytes[size_t(random.Below(int(bytes.size())))] = char(random.Byte());
  // Changes the name on disk only; the bytes stay whole. The cast is needed because tolower must
  // not be given a negative value other than EOF.
  if (damage == "lower-case name") {
    std::string lower = name;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    path = folder + "/" + lower;
  }
  WriteFile(path, bytes);
}

// Where the data folder is on disk, and how DataDir names it.
const std::vector<Weighted> kDataDirs = {
    {50, "DATA"}, {8, "data"}, {6, "DATA\\"}, {6, ".\\DATA"}, {8, "drive letter"},
    {6, "linux path"}, {4, "missing folder", kFlaw}, {3, "empty", kFlaw},
    {2, "control byte", kFlaw}, {2, "a file", kFlaw}};

// Returns only how the setting spells the folder; WriteBbsFiles has made it already, as DATA or
// data by a draw of its own, so the two may differ in case. Rows without a branch here, such as
// ".\\DATA", are themselves the setting.
std::string DataDirSetting(Case& c, Random& random) {
  std::string_view how = Choose(random, kDataDirs, c.sound);
  if (how != "DATA") c.about.push_back("DataDir " + std::string(how));
  // For the case folder /t/a/case this gives C:\t\a\case\DATA.
  if (how == "drive letter") return "C:" + Dos(c.bbs + "/DATA");
  if (how == "linux path") return c.bbs + "/DATA";
  if (how == "missing folder") return "NOWHERE\\DATA";
  if (how == "empty") return "";
  if (how == "control byte") return "DA\x01TA";
  if (how == "a file") return "DATA\\LASTON.DAT";
  return std::string(how);
}

// Must run before the settings are chosen, because CallerCount picks its value by the number of
// callers set here. The record size handed to WriteRecordFile is that of the layout used, so that
// cuts and additions miss a record's end.
void WriteBbsFiles(Case& c, Random& random) {
  std::string data = c.bbs + (random.Percent(85) ? "/DATA" : "/data");
  MakeFolder(data);
  c.about.push_back(c.early ? "early layout" : "current layout");

  // The sound flag is not passed: no row of this table is a flaw.
  c.callers = RecordCount(random, Choose(random, kCallerCounts), 32, 23, c.early);
  uint8_t filler = Filler(random);
  std::string callers;
  for (int i = 0; i < c.callers; ++i)
    callers += c.early ? EarlyCaller(random, filler) : CurrentCaller(random, filler);
  c.about.push_back(Number(c.callers) + " callers");
  WriteRecordFile(c, random, data, "LASTON.DAT", callers, c.early ? kLastOnSize : kLastOn120Size);

  int days = RecordCount(random, Choose(random, kDayCounts, c.sound), 44, 15, c.early);
  std::string history;
  for (int i = 0; i < days; ++i) history += Day(random, c.early, filler);
  c.about.push_back(Number(days) + " days");
  WriteRecordFile(c, random, data, "HISTORY.DAT", history, c.early ? kHistorySize : kHistory120Size);

  // Only a case that is not sound draws here; for a sound one the test stops at the first half.
  if (!c.sound && random.Percent(8)) return;  // no mailer folder
  std::string mailer = c.bbs + "/MAILER";
  MakeFolder(mailer);
  static const std::vector<Weighted> kMailCalls = {
      {75, "2"}, {8, "0", kFlaw}, {9, "1", kFlaw}, {8, "3"}};
  // The names in kMailCalls are read as numbers, so a new row there must be a number too.
  int calls = std::stoi(std::string(Choose(random, kMailCalls, c.sound)));
  std::string mail;
  for (int i = 0; i < calls; ++i) mail += MailCall(random, filler);
  if (calls != 2) c.about.push_back(Number(calls) + " mail calls");
  WriteRecordFile(c, random, mailer, "LASTCALL.FD", mail, kLastCallSize);
}

// ---- The settings ----------------------------------------------------

const std::vector<std::string> kGoodColors = {"14", "10", "11", "09", "13", "15", "07", "00", "12"};
// The good colours are two digits. These break that in one way each, such as a single digit,
// letters, a trailing space or a sign, or are two digits out of range.
const std::vector<std::string> kBadColors = {"9", "ab", "", "99", "1 ", "-1", "123", "\x01\x02"};
// Y and N stand twice to make them likelier: four picks in nine. The odd answers are not held back
// from sound cases.
const std::vector<std::string> kAnswers = {"Y", "N", "Y", "N", "y", "n", "", "X", "Yes"};

const std::vector<Weighted> kBulletinNames = {
    {60, "MISC\\LOGON1"}, {6, "misc\\logon1"}, {6, "LOGON1"}, {4, "MISC\\LOGON1.TXT"},
    {4, "GONE\\LOGON1", kFlaw}, {2, ""}, {2, "MISC\\"}, {3, "MISC\\A LONG BULLETIN NAME"},
    {3, "drive letter"}};
// NO is accepted here in any mix of cases, but NO with a trailing space is marked as a flaw, as
// are an empty setting and a folder that does not exist.
const std::vector<Weighted> kMailerDirs = {
    {50, "MAILER"}, {8, "NO"}, {4, "No"}, {4, "nO"}, {4, "no"}, {5, "mailer"},
    {4, "NOPE", kFlaw}, {3, "", kFlaw}, {2, "NO ", kFlaw}};

// The condition reads as (sound or 92 percent) ? good : bad. Seven colours are drawn for each
// case, so about 44 in 100 cases that are not sound get at least one bad colour (1 - 0.92^7).
std::string Color(const Case& c, Random& random) {
  return c.sound || random.Percent(92) ? random.Pick(kGoodColors) : random.Pick(kBadColors);
}

// CallerCount, from the callers the file holds: mostly within them.
std::string CallerCount(Case& c, Random& random) {
  static const std::vector<std::string> kOdd = {
      "x", "6x y", "", " 3", "3 ", "+2", "2147483648", "99999999999999999999", "0003",
      "1e2", "\t4", "-0", "$10"};
  int n = c.callers;
  std::string value;
  // A sound case goes straight to the default branch. With 6 callers the default gives 0 to 5, the
  // first two cases give 6, and the third gives 7 to 56. Without callers the default is 0.
  switch (c.sound ? 19 : random.Below(20)) {
    case 0: case 1: value = Number(n); break;                              // one beyond
    case 2: value = Number(n + random.Between(1, 50)); break;              // well beyond
    case 3: value = Number(-random.Between(1, 5)); break;
    case 4: case 5: case 6: case 7: value = random.Pick(kOdd); break;
    case 8: value = "6"; break;
    default: value = Number(n > 0 ? random.Below(n) : 0); break;          // within
  }
  c.about.push_back("CallerCount \"" + value + "\"");
  return value;
}

// Besides the settings it leaves c.bulletin behind, which WriteOldBulletins needs. The setting
// keeps its DOS spelling, while c.bulletin has slashes and is relative to the case folder, also
// when the setting has a drive letter.
Settings ChooseSettings(Case& c, Random& random) {
  Settings s;
  s.DataDir = DataDirSetting(c, random);
  std::string_view bulletin = Choose(random, kBulletinNames, c.sound);
  s.BulletinName = bulletin == "drive letter" ? "C:" + Dos(c.bbs + "/MISC/LOGON1") : std::string(bulletin);
  if (bulletin != "MISC\\LOGON1") c.about.push_back("BulletinName \"" + std::string(bulletin) + "\"");
  c.bulletin = bulletin == "drive letter" ? "MISC/LOGON1" : std::string(bulletin);
  for (char& ch : c.bulletin)
    if (ch == '\\') ch = '/';
  // Goes through the colour members by pointer, so the seven fields are drawn in the order listed
  // here.
  for (std::string Settings::*color : {&Settings::NumberColor, &Settings::TimeColor, &Settings::NameColor,
                                       &Settings::CityColor, &Settings::BaudColor, &Settings::EchoToColor,
                                       &Settings::EchoFromColor})
    s.*color = Color(c, random);
  std::string_view mailer = Choose(random, kMailerDirs, c.sound);
  s.MailerDir = std::string(mailer);
  if (mailer != "MAILER") c.about.push_back("MailerDir \"" + s.MailerDir + "\"");
  s.CallerCount = CallerCount(c, random);
  s.PauseAtEnd = random.Pick(kAnswers);
  s.AllowAbort = random.Pick(kAnswers);
  s.ShowStats = random.Pick(kAnswers);
  return s;
}

// The file's text: its lines, their ends, and what an editor may add.
const std::vector<Weighted> kSettingsForms = {
    {70, "CR LF"}, {10, "LF only"}, {5, "byte order mark"}, {2, "byte order mark, LF only"},
    {3, "CR only", kFlaw}, {3, "lone LF in a value", kFlaw}, {3, "no last line end"},
    {2, "Ctrl-Z", kFlaw}, {2, "lines over"}};

std::string SettingsText(Case& c, Random& random, std::vector<std::string> lines) {
  std::string_view form = Choose(random, kSettingsForms, c.sound);
  if (form != "CR LF") c.about.push_back("settings " + std::string(form));
  if (form == "lone LF in a value") lines[size_t(random.Below(int(lines.size())))] += "\nX";
  if (form == "lines over") lines.insert(lines.end(), {"EXTRA", "LINES"});
  // The test on the end of the name catches both "LF only" and "byte order mark, LF only"; the
  // test on its start below catches both forms with the mark.
  std::string end = form == "CR only" ? "\r" : form.ends_with("LF only") ? "\n" : "\r\n";
  std::string text = form.starts_with("byte order mark") ? "\xEF\xBB\xBF" : "";
  for (const std::string& line : lines) text += line + end;
  if (form == "no last line end") text.resize(text.size() - end.size());
  if (form == "Ctrl-Z") text.insert(size_t(random.Below(int(text.size()))), "\x1A");
  return text;
}

// Whether and how RORORIDO.CFG is there.
const std::vector<Weighted> kSettingsFiles = {
    {80, "there"}, {5, "missing", kFlaw}, {2, "a folder", kFlaw}, {1, "a link to nothing", kFlaw},
    {2, "mode 000", kFlaw}, {2, "read-only", kFlaw}, {2, "lower-case name"}, {4, "hard-linked"},
    {4, "lines short", kFlaw}};

void WriteSettingsFile(Case& c, Random& random) {
  // The settings are chosen even when no file will be written, because this call also sets
  // c.bulletin. It has to stay ahead of the early returns below.
  std::vector<std::string> lines = SettingLines(ChooseSettings(c, random));
  // The converter's input is mostly the older twelve-line file.
  if (c.command == "convert" && random.Percent(75)) lines.resize(12);
  std::string_view how = Choose(random, kSettingsFiles, c.sound);
  if (how != "there") c.about.push_back("RORORIDO.CFG " + std::string(how));
  std::string path = c.bbs + "/RORORIDO.CFG";
  if (how == "missing") return;
  if (how == "a folder") return MakeFolder(path);
  if (how == "a link to nothing") {
    // The target is relative to the case folder, where nothing makes a file of that name, so the
    // link exists but opening it finds no file.
    if (::symlink("NOWHERE.CFG", path.c_str()) != 0) Fail(path);
    return;
  }
  // Keeps 0 to size - 1 lines, so at least one is missing: of twelve lines, 0 to 11 remain.
  if (how == "lines short") lines.resize(size_t(random.Below(int(lines.size()))));
  if (how == "lower-case name") path = c.bbs + "/rororido.cfg";
  WriteFile(path, SettingsText(c, random, lines), how == "mode 000" ? 0 : how == "read-only" ? 0444 : 0644);
  // The second name gives the file a link count of two, so the comparison can see whether a
  // rewrite keeps the two names on the same file.
  if (how == "hard-linked" && ::link(path.c_str(), (c.bbs + "/LINKED.CFG").c_str()) != 0) Fail(path);
}

// ---- Bulletins already there -------------------------------------------

// Pieces of what a bulletin may hold, for the preview to show.
const std::vector<std::string> kBulletinPieces = {
    "Welcome to the board\r\n", "|12Red |09blue |16|23back\r\n", "\x1B[2J", "\x1B[1;33;44mYellow\x1B[0m\r\n",
    "\x16\x01\x1F" "Avatar colour\r\n", "\x0C", "@9", "@!", "@7", "\xC9\xCD\xCD\xBB\r\n",
    std::string(81, '=') + "\r\n", std::string(80, '-') + "\r\n", "\x1B[10;20H", "\x1B[K", "tab\there\r\n",
    "\x1A", "\x1B[5mblink\x1B[0m", "\x1B[", "\x16\x08\x05\x0A", "\xDB\xDB\xB0\r\n", "\x07", "no line end"};

// The pieces are drawn independently and may repeat, so an unfinished sequence such as "\x1B[" can
// run into whatever comes next. No piece at all gives an empty text. One in ten starts with 25 to
// 40 line feeds.
std::string BulletinText(Random& random) {
  std::string text;
  for (int i = random.Between(0, 12); i > 0; --i) text += random.Pick(kBulletinPieces);
  if (random.Percent(10)) text = std::string(size_t(random.Between(25, 40)), '\n') + text;
  return text;
}

const std::vector<Weighted> kOldBulletins = {
    {55, "none"}, {25, "there"}, {6, "read-only", kFlaw}, {8, "hard-linked"},
    {3, "a folder", kFlaw}, {3, "folder missing", kFlaw}};

// Runs after ChooseSettings, whose c.bulletin says where the program will look. A missing folder
// and "none" differ: the first leaves MISC out, the second makes it and leaves it empty.
void WriteOldBulletins(Case& c, Random& random) {
  std::string_view how = Choose(random, kOldBulletins, c.sound);
  // A preview mostly has bulletins to show.
  if (how == "none" && c.command == "preview" && random.Percent(80)) how = "there";
  if (how != "none") c.about.push_back("old bulletins " + std::string(how));
  if (how == "folder missing") return;
  MakeFolder(c.bbs + "/MISC");
  if (how == "none") return;
  // Where BulletinName points, and where the preview's paths point.
  std::vector<std::string> bases = {c.bulletin};
  // The preview's arguments name MISC/LOGON1 whatever the setting says, so bulletins are put there
  // as well, but not twice when both are the same.
  if (c.bulletin != "MISC/LOGON1") bases.push_back("MISC/LOGON1");
  int links = 0;
  for (const std::string& base : bases) {
    for (const char* extension : {".ASC", ".ANS", ".AVT"}) {
      // Leaves out some of the files, fewer in a sound case, so that a set of three is not always
      // complete.
      if (random.Percent(c.sound ? 5 : 20)) continue;
      std::string path = c.bbs + "/" + base + extension;
      struct stat st;
      // Only MISC is made here, so a bulletin under GONE has no folder and is passed over instead
      // of ending the program.
      if (::stat(path.substr(0, path.rfind('/')).c_str(), &st) != 0) continue;  // no such folder
      if (how == "a folder" && random.Percent(50)) {
        MakeFolder(path);
        continue;
      }
      bool read_only = how == "read-only" && random.Percent(60);
      WriteFile(path, BulletinText(random), read_only ? 0444 : 0644);
      if (how == "hard-linked" && random.Percent(60)) {
        // The running number keeps the second names apart when several files are linked:
        // LINKED1.ASC, LINKED2.ANS and so on.
        std::string other = c.bbs + "/LINKED" + Number(++links) + extension;
        if (::link(path.c_str(), other.c_str()) != 0) Fail(other);
      }
    }
  }
}

// A hidden file as a killed run of this machine leaves it, made long ago.
void WriteLeftover(Case& c, Random& random) {
  if (!random.Percent(5)) return;
  // Zeroed and filled to one byte less than its size, so the name ends with a zero even if it was
  // cut.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  std::string folder = random.Percent(50) ? c.bbs : c.bbs + "/MISC";
  // MISC is absent when the old bulletins were "folder missing", and the file then goes into the
  // case folder. This is why WriteOldBulletins has to run first.
  if (::access(folder.c_str(), F_OK) != 0) folder = c.bbs;
  std::string path = folder + "/.rororido-" + host + "-999999999-AB12CD34.tmp";
  WriteFile(path, "half a bulletin", 0600);
  // Sets a fixed access and modification time. It must come after the write, which would set the
  // modification time to now.
  const struct timespec times[2] = {{946684800, 0}, {946684800, 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) Fail(path);
  c.about.push_back("a killed run's hidden file");
}

// ---- Keys --------------------------------------------------------------

// Scan codes of extended keys: arrows, Home, End, PgUp, PgDn, Insert,
// Delete, F1, F10. Piped, an extended key is 0 and then its scan code.
const std::vector<uint8_t> kScanCodes = {
    0x48, 0x50, 0x4B, 0x4D, 0x47, 0x4F, 0x49, 0x51, 0x52, 0x53, 0x3B, 0x44};
const std::vector<std::string> kFieldTexts = {
    "14", "9", "07", "DATA", "NOWHERE", "MISC\\LOGON2", "NO", "3", "-1", "x", "Y", "N", "C:\\RG\\DATA",
    "A Text Longer Than Any Field Of The Menu Can Hold At All"};

// The zero byte is built by count, because a literal "\0" would be taken as an empty string.
std::string Extended(Random& random) { return std::string(1, '\0') + char(random.Pick(kScanCodes)); }

// What is typed in a field, up to its end.
std::string FieldKeys(Random& random) {
  std::string keys;
  for (int i = random.Between(0, 5); i > 0; --i) {
    switch (random.Below(12)) {
      case 0: keys += '\b'; break;
      case 1: case 2: keys += Extended(random); break;
      // Pick returns a reference into this temporary list; that holds because the list lives until
      // the whole statement is done.
      case 3: keys += random.Pick(std::vector<std::string>{"\n", "\x1A", "\x03", "\x7F", "\t"}); break;
      case 4: keys += char(random.Between(0x80, 0xFF)); break;
      default: keys += random.Pick(kFieldTexts); break;
    }
  }
  // Mostly Enter, sometimes Esc. The empty row leaves the field open, so the keys that follow are
  // typed into it.
  static const std::vector<Weighted> kEnds = {{80, "\r"}, {15, "\x1B"}, {5, ""}};
  return keys + std::string(Choose(random, kEnds));
}

std::string EditorKeys(Random& random) {
  std::string keys;
  for (int i = random.Between(0, 6); i > 0; --i) {
    switch (random.Below(10)) {
      case 0: keys += char(random.Between(1, 0x7F)); break;      // a stray byte
      case 1: keys += Extended(random); break;                    // its scan code as a letter
      case 2: keys += '\x0C'; break;                              // Ctrl-L
      default: {
        // One of the fourteen letters A to N. Q is not among them, so a deliberate end comes from
        // kEnds below, though a stray byte or a scan code can be a Q too.
        char letter = char('A' + random.Below(14));
        keys += random.Percent(70) ? letter : char(std::tolower(letter));
        keys += FieldKeys(random);
      }
    }
  }
  static const std::vector<Weighted> kEnds = {{70, "Q"}, {10, "q"}, {5, "PgDn"}, {15, "none"}};
  std::string_view end = Choose(random, kEnds);
  // The scan code 0x51 is also the letter Q in ASCII, so this shows whether the program takes the
  // byte after a zero for a letter. "none" lets the input run out without a quit key.
  if (end == "PgDn") return keys + std::string(1, '\0') + "\x51";
  return end == "none" ? keys : keys + std::string(end);
}

std::string ConverterKeys(Random& random) {
  std::string keys;
  // The letters a to m leave out both n and y, so none of them is an answer from the table below.
  for (int i = random.Between(0, 2); i > 0; --i) keys += char(random.Between('a', 'm'));
  static const std::vector<Weighted> kAnswerKeys = {
      {55, "Y"}, {10, "y"}, {10, "N"}, {5, "n"}, {10, "\r"}, {10, ""}};
  keys += std::string(Choose(random, kAnswerKeys));
  return keys + FieldKeys(random);
}

// Seven times in ten there are no keys; otherwise up to eight bytes of any value, for forms of the
// program that may not expect input.
std::string StrayKeys(Random& random) {
  std::string keys;
  if (random.Percent(30))
    for (int i = random.Between(1, 8); i > 0; --i) keys += char(random.Byte());
  return keys;
}

// ---- Commands ----------------------------------------------------------

std::vector<std::string> RunArguments(Random& random) {
  static const std::vector<std::vector<std::string>> kForms = {{"/X"}, {"WORD"}, {"/c2"}, {"/CC"}, {"", "x"}};
  return random.Percent(85) ? std::vector<std::string>{} : random.Pick(kForms);
}

std::vector<std::string> PreviewArguments(Case& c, Random& random) {
  static const std::vector<std::vector<std::string>> kForms = {
      {}, {}, {"ASC"}, {"ans"}, {"Avt"}, {"--plain"}, {"--plain", "ANS"}, {"AVT", "--plain"},
      {"MISC\\LOGON1.ANS"}, {"misc/logon1.asc"}, {"--", "--plain"}, {"--bogus"}, {"ASC", "ANS"},
      {"--html"}, {"--html", "PAGE.HTM"}, {"--html", "PAGE.HTM", "AVT"}, {"NOSUCH.ANS"}, {"--", "ASC"},
      {"absolute"}};
  // A copy, because the table is static and the form is changed below. "absolute" is a marker for
  // a path known only at run time, and --preview goes in front of whatever was picked.
  std::vector<std::string> form = random.Pick(kForms);
  if (form == std::vector<std::string>{"absolute"}) form = {c.bbs + "/MISC/LOGON1.AVT"};
  form.insert(form.begin(), "--preview");
  return form;
}

// The functions from here on share one signature, so that kCommands can point to them; those that
// do not need the case leave it unnamed. The outer braces make the list of steps, the inner ones a
// step.
std::vector<Step> Run(Case&, Random& random) { return {{RunArguments(random), StrayKeys(random)}}; }
std::vector<Step> Editor(Case&, Random& random) {
  return {{{random.Percent(80) ? "/C" : "/c"}, EditorKeys(random)}};
}
std::vector<Step> Convert(Case&, Random& random) {
  return {{{random.Percent(80) ? "/U" : "/u"}, ConverterKeys(random)}};
}
std::vector<Step> Check(Case&, Random& random) {
  std::vector<std::string> arguments = {"--check"};
  if (random.Percent(10)) arguments.push_back("ASC");  // a usage error
  return {{arguments, StrayKeys(random)}};
}
std::vector<Step> Preview(Case& c, Random& random) {
  return {{PreviewArguments(c, random), StrayKeys(random)}};
}
// Both steps run in the same folder, so the preview meets the bulletins as the run before it left
// them.
std::vector<Step> RunThenPreview(Case& c, Random& random) {
  return {{{}, ""}, {PreviewArguments(c, random), ""}};
}
std::vector<Step> EditorThenRun(Case&, Random& random) { return {{{"/C"}, EditorKeys(random)}, {{}, ""}}; }
std::vector<Step> Help(Case&, Random& random) {
  static const std::vector<std::vector<std::string>> kForms = {{"--help"}, {"-h"}, {"/?"}, {"--help", "x"}};
  return {{random.Pick(kForms), StrayKeys(random)}};
}
std::vector<Step> Version(Case&, Random& random) {
  static const std::vector<std::vector<std::string>> kForms = {{"--version"}, {"--version"}, {"--version", "--help"}};
  return {{random.Pick(kForms), ""}};
}
std::vector<Step> UsageError(Case&, Random& random) {
  // Mostly near misses of real options: another case, a trailing space, a value after an equals
  // sign, or a real option next to a wrong one.
  static const std::vector<std::vector<std::string>> kForms = {
      {"-n"}, {"--dry-run"}, {"-"}, {"-V"}, {"-C"}, {"--verbose"}, {"--quiet", "/C"}, {"--HELP"}, {"-c"},
      {"--check=1"}, {"--preview=ANS"}, {"--version "}, {"-u", "/U"}};
  return {{random.Pick(kForms), ""}};
}

// The forms of the program a case runs, each as one or two steps in the
// same folder.
struct Command {
  // Has the members weight and flaw under the same names as Weighted, which is what lets ChooseRow
  // work on both kinds of row.
  int weight;
  std::string_view name;
  std::vector<Step> (*steps)(Case&, Random&);
  bool flaw = false;
};
// The names are compared elsewhere: "preview" in ChooseEnvironment and WriteOldBulletins,
// "convert" in WriteSettingsFile. Renaming a row here would quietly switch those branches off.
// "run, preview" does not count as "preview" there.
const std::vector<Command> kCommands = {
    {32, "run", Run},     {16, "editor", Editor}, {8, "convert", Convert},
    {12, "check", Check}, {13, "preview", Preview}, {7, "run, preview", RunThenPreview},
    {4, "editor, run", EditorThenRun}, {3, "help", Help}, {2, "version", Version},
    {3, "usage error", UsageError}};

// The root goes first, because mkdir makes one level only; the folder above it must exist.
void MakeFolders(const Case& c) {
  MakeFolder(c.root);
  for (const char* folder : {"/case", "/home", "/tmp", "/run"}) MakeFolder(c.root + folder);
}

// The commands, their environment and keys, and what was chosen.
void WriteRun(const Case& c) {
  WriteLines(c.root + "/run/environment", c.environment);
  std::string about = c.command;
  for (const std::string& part : c.about) about += "; " + part;
  // A value such as the CallerCount "\t4" would bring a control character into the one line, so
  // those become question marks. Without the cast, bytes above 0x7F would be negative where char
  // is signed and be replaced too.
  for (char& ch : about)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
  WriteLines(c.root + "/run/about", {about});
  for (size_t i = 0; i < c.steps.size(); ++i) {
    std::string step = c.root + "/run/" + Number(int64_t(i) + 1);
    MakeFolder(step);
    WriteLines(step + "/arguments", c.steps[i].arguments);
    WriteFile(step + "/keys", c.steps[i].keys);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The count is tested first, so argv[3] is read only when it is there. Wrong usage ends with 2,
  // a failed file operation with 1.
  if (argc != 4 || argv[3][0] != '/') {
    std::fputs("usage: compare_cases SEED TRIAL FOLDER (absolute, not yet there)\n", stderr);
    return 2;
  }
  // strtoull gives 0 for text that is not a number, so such a seed or trial counts as 0.
  Random random(std::strtoull(argv[1], nullptr, 10), std::strtoull(argv[2], nullptr, 10));
  Case c;
  c.root = argv[3];
  c.bbs = c.root + "/case";
  // Chosen before soundness and without it, so sound cases have usage errors among them as well.
  const Command& command = ChooseRow(random, kCommands);
  c.command = std::string(command.name);
  c.sound = random.Percent(50);
  c.early = random.Percent(50);
  if (c.sound) c.about.push_back("sound");
  ChooseEnvironment(c, random);
  // Needs c.bbs, which is set above, for the preview's absolute path. The steps are only chosen
  // here; WriteRun writes them.
  c.steps = command.steps(c, random);
  MakeFolders(c);
  // The order matters from here on: the callers are counted before the settings refer to them, the
  // settings name the bulletin before old ones are placed, and WriteRun comes last to write the
  // complete description.
  WriteBbsFiles(c, random);
  WriteSettingsFile(c, random);
  WriteOldBulletins(c, random);
  WriteLeftover(c, random);
  WriteRun(c);
  return 0;
}
