// RORORIDO.OPT: the rows of the options, the reader that turns a bad line
// into a problem and never into a failure, and the editor's rewrite of one
// line that keeps every other as it stands.
#include "settings/options_file.h"

#include <iterator>

#include "base/maker.h"
#include "files/files.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\x1A'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The items of a list, each without its blanks; empty items are dropped.
std::vector<std::string_view> Items(std::string_view value) {
  std::vector<std::string_view> items;
  for (size_t at = 0; at <= value.size();) {
    size_t end = value.find(';', at);
    if (end == std::string_view::npos) end = value.size();
    std::string_view item = Trim(value.substr(at, end - at));
    if (!item.empty()) items.push_back(item);
    at = end + 1;
  }
  return items;
}

// Decimal digits only, at most `max`; -1 otherwise.
int64_t WholeNumber(std::string_view text, int64_t max) {
  if (text.empty()) return -1;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
    if (v > max) return -1;
  }
  return v;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string ParseHideNames(std::string_view value, Options& into) {
  into.HideNames.clear();
  for (std::string_view name : Items(value)) into.HideNames.emplace_back(name);
  return {};
}

std::string ParseHideUserIds(std::string_view value, Options& into) {
  std::vector<int32_t> ids;
  for (std::string_view item : Items(value)) {
    int64_t id = WholeNumber(item, INT32_MAX);
    if (id < 0) return Quoted(item) + " is not a user number";
    ids.push_back(static_cast<int32_t>(id));
  }
  into.HideUserIds = std::move(ids);
  return {};
}

std::string ParseMergeRepeats(std::string_view value, Options& into) {
  int64_t minutes = value.empty() ? 0 : WholeNumber(value, kMaxMergeMinutes);
  if (minutes < 0) return "not a whole number of minutes from 0 to " + std::to_string(kMaxMergeMinutes);
  into.MergeRepeats = static_cast<int>(minutes);
  return {};
}

std::string ParseSpeedText(std::string_view value, Options& into) {
  std::vector<SpeedPair> pairs;
  for (std::string_view item : Items(value)) {
    size_t eq = item.find('=');
    std::string_view from = eq == std::string_view::npos ? "" : Trim(item.substr(0, eq));
    if (from.empty()) return Quoted(item) + " is not a pair from=to";
    pairs.push_back({std::string(from), std::string(Trim(item.substr(eq + 1)))});
  }
  into.SpeedText = std::move(pairs);
  return {};
}

std::string ParseExportPlace(std::string_view value, Options& into) {
  if (value.empty() || EqualIgnoringCase(value, "yes")) into.ExportPlace = true;
  else if (EqualIgnoringCase(value, "no")) into.ExportPlace = false;
  else return "not Yes or No";
  return {};
}

// One line of the file: where its text starts and ends, and where its
// line end ends.
struct Line {
  size_t start, end, next;
};

std::vector<Line> LinesOf(std::string_view bytes) {
  std::vector<Line> lines;
  size_t at = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
      lines.push_back({at, bytes.size(), bytes.size()});
      break;
    }
    size_t next = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    lines.push_back({at, end, next});
    at = next;
  }
  return lines;
}

// The row whose key a line gives, with its value; null for a line that
// gives none (a blank line, a comment, or one the reader calls a problem).
struct KeyedLine {
  const OptionRow* row = nullptr;
  size_t value_start = 0;  // in the file, just after the "="
  std::string_view value;  // without its blanks
  std::string why;         // for a line that is neither blank nor a comment nor an option
};

KeyedLine KeyOf(std::string_view bytes, const Line& line) {
  KeyedLine k;
  std::string_view text = bytes.substr(line.start, line.end - line.start);
  std::string_view trimmed = Trim(text);
  if (trimmed.empty() || trimmed.front() == ';') return k;
  size_t eq = text.find('=');
  std::string_view key = eq == std::string_view::npos ? "" : Trim(text.substr(0, eq));
  if (key.empty()) {
    k.why = Quoted(trimmed) + " is not Key=Value: the line is ignored";
    return k;
  }
  for (const OptionRow& row : kOptionRows)
    if (EqualIgnoringCase(key, row.key)) k.row = &row;
  if (!k.row) {
    std::string keys;
    for (const OptionRow& row : kOptionRows) keys += (keys.empty() ? "" : ", ") + std::string(row.key);
    k.why = "no option " + Quoted(key) + " (the options are " + keys + "): the line is ignored";
    return k;
  }
  k.value_start = line.start + eq + 1;
  k.value = Trim(text.substr(eq + 1));
  return k;
}

}  // namespace

constexpr OptionRow kOptionRows[5] = {
    {OptionId::kHideNames, "HideNames", "A. HideNames    Callers Left Out : ", 42, "",
     "HideNames=Sysop;Jon Doe", "leaves these callers out of the rows", ParseHideNames},
    {OptionId::kHideUserIds, "HideUserIds", "B. HideUserIds  User Ids Left Out: ", 42, "", "HideUserIds=1;42",
     "leaves these user numbers out (1.20 layout)", ParseHideUserIds},
    {OptionId::kMergeRepeats, "MergeRepeats", "C. MergeRepeats Minutes, 0 Is Off: ", 4, "0", "MergeRepeats=30",
     "a caller's logins within 30 minutes: one row", ParseMergeRepeats},
    {OptionId::kSpeedText, "SpeedText", "D. SpeedText    From=To;*=To     : ", 42, "",
     "SpeedText=Local=Local;*=Telnt", "shows Telnt for every speed but Local", ParseSpeedText},
    {OptionId::kExportPlace, "ExportPlace", "E. ExportPlace  Yes Or No        : ", 3, "Yes", "ExportPlace=No",
     "--export leaves out where callers call from", ParseExportPlace},
};

namespace options_table_checks {
constexpr bool RowsLettered() {
  for (size_t i = 0; i < std::size(kOptionRows); ++i) {
    const char* label = kOptionRows[i].page_label;
    if (label[0] != static_cast<char>('A' + i) || std::string_view(label).size() != 35) return false;
    if (static_cast<size_t>(kOptionRows[i].id) != i) return false;
  }
  return true;
}
static_assert(RowsLettered(), "one row an option, in OptionId's order, lettered A on, each label 35 characters");
}  // namespace options_table_checks

std::string OptionProblemLine(const OptionProblem& problem) {
  return std::string(kOptionsFileName) + " line " + std::to_string(problem.line) + ": " + problem.why;
}

OptionsRead ParseOptions(std::string_view bytes) {
  OptionsRead read;
  read.present = true;
  int first_line[std::size(kOptionRows)] = {};
  const std::vector<Line> lines = LinesOf(bytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    KeyedLine k = KeyOf(bytes, lines[i]);
    if (!k.why.empty()) read.problems.push_back({number, k.why});
    if (!k.row) continue;
    int& first = first_line[static_cast<size_t>(k.row->id)];
    if (first) {
      read.problems.push_back({number, std::string(k.row->key) + " again (first on line " +
                                           std::to_string(first) + "): the line is ignored"});
      continue;
    }
    first = number;
    std::string why = k.row->parse(k.value, read.options);
    if (!why.empty())
      read.problems.push_back({number, std::string(k.row->key) + "=" + std::string(k.value) + ": " + why +
                                           ": " + k.row->key + " is off"});
  }
  return read;
}

OptionsRead ReadOptionsFile() {
  if (FileIsMissing(kOptionsFileName)) return {};
  return ParseOptions(ReadWholeFile(kOptionsFileName));
}

std::string OptionValueText(std::string_view bytes, const OptionRow& row) {
  for (const Line& line : LinesOf(bytes)) {
    KeyedLine k = KeyOf(bytes, line);
    if (k.row == &row) return std::string(k.value);
  }
  return row.default_value;
}

std::string WithOptionValue(std::string_view bytes, const OptionRow& row, std::string_view value) {
  std::string clean;
  for (char c : value)
    if (c != '\r' && c != '\n') clean += c;
  const std::vector<Line> lines = LinesOf(bytes);
  for (const Line& line : lines) {
    KeyedLine k = KeyOf(bytes, line);
    if (k.row != &row) continue;
    return std::string(bytes.substr(0, k.value_start)) + clean + std::string(bytes.substr(line.end));
  }
  // The file's own line end; a last line without one gets it first.
  std::string end = bytes.find("\r\n") != std::string_view::npos ? "\r\n"
                    : bytes.find('\n') != std::string_view::npos ? "\n"
                    : bytes.find('\r') != std::string_view::npos ? "\r"
                                                                  : "\r\n";
  std::string text(bytes);
  if (!lines.empty() && lines.back().next == lines.back().end) text += end;
  return text + row.key + "=" + clean + end;
}

void WriteOptionValue(const OptionRow& row, std::string_view value) {
  std::string bytes = FileIsMissing(kOptionsFileName) ? "" : ReadWholeFile(kOptionsFileName);
  TextFile file;
  file.Assign(kOptionsFileName);
  file.Create();
  file.Write(WithOptionValue(bytes, row, value));
  file.Commit();
}

std::string DefaultOptionsText() {
  std::string text;
  for (const OptionRow& row : kOptionRows) text += std::string(row.key) + "=" + row.default_value + "\r\n";
  return text;
}
