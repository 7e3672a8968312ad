// RORORIDO.OPT, the sysop's own choices beside RORORIDO.CFG: Key=Value
// lines, one row each in kOptionRows, from which the reader, the editor's
// page, the help and every message take what they need. No file, an empty
// one or one of defaults only: every bulletin as without it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class OptionId { kHideNames, kHideUserIds, kMergeRepeats, kSpeedText, kExportPlace };

// One pair of SpeedText: a speed text shown as another; a `from` of "*"
// stands for every text no other pair names.
struct SpeedPair {
  std::string from;
  std::string to;
};

// The choices as the run takes them; each field its default where its line
// is missing or bad.
struct Options {
  std::vector<std::string> HideNames;  // compared with a caller's whole name
  std::vector<int32_t> HideUserIds;    // the 1.20 layout's user ids
  int MergeRepeats = 0;                // minutes, 0: off
  std::vector<SpeedPair> SpeedText;
  bool ExportPlace = true;
};

// The most minutes MergeRepeats takes: a day.
constexpr int kMaxMergeMinutes = 1440;

struct OptionRow {
  OptionId id;
  const char* key;         // as the file spells it; compared ignoring ASCII case
  const char* page_label;  // its letter first, 35 characters: values start in column 36
  uint8_t width;           // of its field on the editor's page
  const char* default_value;
  const char* example;  // a line of the file, for the help
  const char* meaning;  // what the example does, for the help
  // Sets the option from its value, blanks around it removed; gives why
  // the value is bad instead, leaving `into` as it was.
  std::string (*parse)(std::string_view value, Options& into);
};

extern const OptionRow kOptionRows[5];

// A line of the file the reader could not take.
struct OptionProblem {
  int line;         // from 1
  std::string why;  // "no option \"Hide\": the line is ignored"
};

struct OptionsRead {
  bool present = false;  // the file is there
  Options options;
  std::vector<OptionProblem> problems;
};

// What a message says of a problem: "RORORIDO.OPT line 3: ...".
std::string OptionProblemLine(const OptionProblem& problem);

// The file's bytes read: lines ended by CR LF, LF or CR; a UTF-8 byte order
// mark at the start skipped; blank lines and lines whose first non-blank
// byte is ";" skipped; blanks around keys and values ignored (the byte 1A,
// DOS's end of a file, counts as one). A line that is not Key=Value, an
// unknown key, a key given again (the first line stands) or a bad value
// (its option stays at its default) is a problem.
OptionsRead ParseOptions(std::string_view bytes);

// RORORIDO.OPT in the current folder, read with every safety of the
// settings file; no file gives the defaults. A file that is there but
// cannot be read ends through RunError.
OptionsRead ReadOptionsFile();

// The value text of an option's first line in the file's bytes, blanks
// around it removed; its default text where no line gives it.
std::string OptionValueText(std::string_view bytes, const OptionRow& row);

// The file's bytes with the option set to `value`: its first line keeps
// everything up to its "=" and its line end, and takes the value; where no
// line gives it, a line is added at the end, ended as the file's lines
// are (CR LF in a new file). Every other line stays byte for byte. CR and
// LF, which would split the line, are left out of the value.
std::string WithOptionValue(std::string_view bytes, const OptionRow& row, std::string_view value);

// Replaces RORORIDO.OPT with the option set to `value`, as read at this
// moment; a failure ends through RunError and leaves the file as it was.
void WriteOptionValue(const OptionRow& row, std::string_view value);

// The file of every option at its default, each on a line of its own.
std::string DefaultOptionsText();
