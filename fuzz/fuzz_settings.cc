// Fuzz target: the settings readers, the editor and the converter on
// arbitrary settings files and key streams. The editor's read must give
// what the reading rules give; a session may end in any way, but the file
// is then its old bytes or a complete settings file (fourteen lines, each
// ended by CR LF), the converter's with the old lines 2 to 12 and "Y", "Y"
// (or, when a 1A was typed into its directory, cut there by the append);
// and no temporary file is left.
//
// Input: a mode byte (0 read, 1 editor, 2 converter; +4: the file is
// read-only, +8: there is no file), then the file and the keys as two parts.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "base/run_error.h"
#include "files/replacement.h"
#include "fuzz_support.h"
#include "settings/converter.h"
#include "settings/editor.h"
#include "settings/settings_file.h"
#include "text_model.h"

namespace {

// The lines of a complete settings file, or false.
bool SplitSettings(const std::string& file, std::vector<std::string>* lines) {
  lines->clear();
  size_t at = 0;
  while (at < file.size()) {
    size_t cr = file.find('\r', at);
    if (cr == std::string::npos || cr + 1 >= file.size() || file[cr + 1] != '\n') return false;
    lines->push_back(file.substr(at, cr - at));
    if (lines->back().size() > 255) return false;
    at = cr + 2;
  }
  return lines->size() == kSettingCount;
}

void CheckRead(const std::string& content) {
  TextModel model(content, true);
  Settings got;
  Outcome o = RunToEnd([&] { got = ReadSettings(); });
  if (o.kind != Outcome::kReturned) Broken("read failed: %s", o.detail.c_str());
  for (int i = 0; i < kSettingCount; ++i) {
    std::string want = model.ReadWholeLine();
    if (got.*kSettingRows[i].field != want)
      Broken("line %d read as \"%s\", not \"%s\"", i + 1, EscapeForLog(got.*kSettingRows[i].field).c_str(),
             EscapeForLog(want).c_str());
  }
}

void CheckSession(int mode, bool present, const std::string& content, const std::string& keys) {
  UseTestConsole(keys);
  Outcome o = RunToEnd([&] {
    if (mode == 1) ConfigureSettings();
    UpdateSettings();
  });
  if (o.kind == Outcome::kReturned) Broken("a command returned");
  if (o.kind == Outcome::kEnd && o.code != 0) Broken("ended with %d", o.code);
  bool missing = false;
  std::string now = ReadWhole("RORORIDO.CFG", &missing);
  if (present && !missing && now == content) return;
  if (missing) {
    if (present) Broken("the settings file is gone");
    return;
  }
  std::vector<std::string> lines;
  if (mode == 2 && !SplitSettings(now, &lines)) {
    // A 1A typed into the directory near the end of the rewritten lines:
    // the append cuts the file there, as the append of a text file does.
    constexpr std::string_view kAppended = "Y\r\nY\r\n";
    std::string_view cut = now;
    if (cut.size() < kAppended.size() || cut.substr(cut.size() - kAppended.size()) != kAppended)
      Broken("the converted file does not end with the appended lines");
    cut.remove_suffix(kAppended.size());
    // The cut falls in the typed line: what is left of it holds no line end.
    if (cut.size() > 255 || cut.find('\r') != std::string_view::npos)
      Broken("the converted file is neither complete nor cut at a typed 1A");
    return;
  }
  if (!SplitSettings(now, &lines))
    Broken("the settings file is neither old nor complete: %zu bytes", now.size());
  if (mode == 2) {
    TextModel model(present ? std::string_view(content) : std::string_view(), true);
    model.ReadWholeLine();
    for (int i = 1; i < 12; ++i)
      if (lines[static_cast<size_t>(i)] != model.ReadWholeLine()) Broken("converted line %d differs", i + 1);
    if (lines[12] != "Y" || lines[13] != "Y") Broken("lines 13 and 14 are not Y and Y");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzFolder();
  EmptyFuzzFolder();
  std::vector<std::string> parts = SplitParts(data + 1, size - 1, 2);
  int mode = data[0] & 3;
  bool present = !(data[0] & 8);
  if (present) WriteWhole("RORORIDO.CFG", parts[0]);
  if (present && (data[0] & 4)) chmod("RORORIDO.CFG", 0444);
  if (mode == 0) {
    if (present) CheckRead(parts[0]);
  } else {
    CheckSession(mode == 3 ? 1 : mode, present, parts[0], parts[1]);
  }
  if (!NamesStartingWith(FuzzFolder(), kTemporaryPrefix).empty()) Broken("a temporary file is left");
  return 0;
}
