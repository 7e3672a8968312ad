// The export: the run's road walked with its own writing step, the JSON
// document built from the run's sources, and FILE replaced whole.
#include "bulletin/export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/host.h"
#include "base/maker.h"
#include "base/run_error.h"
#include "base/signals.h"
#include "bulletin/run.h"
#include "console/console.h"
#include "console/cp437.h"
#include "files/files.h"

namespace {

constexpr std::string_view kExportUsage = "Usage: rororido --export FILE   (FILE - for standard output)\n";

// Code page 437 as JSON text. Quotes, backslashes and control bytes as
// JSON escapes them; "<", ">" and "&" too, so that a page may put the
// document in a script element as it stands.
void AppendText(std::string& out, std::string_view cp437) {
  out += '"';
  for (char c : cp437) {
    const auto b = static_cast<uint8_t>(c);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == '<' || b == '>' || b == '&') {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else if (b == 0xFF) {
      out += "\u00A0";  // the console shows it as a blank; it is a no-break space
    } else {
      out += Cp437Glyph(b);
    }
  }
  out += '"';
}

// The document's lines: "key": value, each member after the first led by a
// comma, indented by its depth.
struct Json {
  std::string out;
  int depth = 0;
  bool first = true;

  void Key(std::string_view key) {
    out += first ? "\n" : ",\n";
    first = false;
    out.append(static_cast<size_t>(depth) * 2, ' ');
    if (!key.empty()) {
      AppendText(out, key);
      out += ": ";
    }
  }
  void Open(std::string_view key, char bracket) {
    Key(key);
    out += bracket;
    ++depth;
    first = true;
  }
  void Close(char bracket) {
    --depth;
    if (!first) {
      out += '\n';
      out.append(static_cast<size_t>(depth) * 2, ' ');
    }
    out += bracket;
    first = false;
  }
  void Text(std::string_view key, std::string_view cp437) {
    Key(key);
    AppendText(out, cp437);
  }
  void Number(std::string_view key, int64_t n) {
    Key(key);
    out += std::to_string(n);
  }
  void Literal(std::string_view key, std::string_view literal) {
    Key(key);
    out += literal;
  }
};

constexpr const char* kCounterNames[] = {"uploads",         "downloads",  "messages_read",
                                         "messages_posted", "email_sent", "feedback_sent"};
static_assert(std::size(kCounterNames) == std::size(LastOnCall{}.counters));

void Caller(Json& j, const LastOnRecord& r, RecordLayout layout, bool place) {
  j.Open("", '{');
  j.Number("number", r.number);
  j.Text("name", r.name);
  if (place) j.Text("place", r.city);
  j.Text("speed", r.speed);
  j.Text("time", r.time);
  j.Literal("new_user", r.new_user == 1 ? "true" : "false");
  if (layout == RecordLayout::k120) {
    const LastOnCall& c = r.call;
    j.Number("node", c.node);
    j.Text("logon", ExportClock(c.logon));
    if (c.logoff == 0) j.Literal("logoff", "null");
    else j.Text("logoff", ExportClock(c.logoff));
    for (size_t i = 0; i < std::size(kCounterNames); ++i) j.Number(kCounterNames[i], c.counters[i]);
    j.Number("uploaded_kb", c.uploaded_kb);
    j.Number("downloaded_kb", c.downloaded_kb);
  }
  j.Close('}');
}

void MailCall(Json& j, std::string_view key, const LastCallRecord& r) {
  j.Open(key, '{');
  j.Text("system", r.system_name);
  j.Text("text", r.second_text);
  j.Text("address", std::to_string(r.zone) + ":" + std::to_string(r.net) + "/" + std::to_string(r.node) + "." +
                        std::to_string(r.point));
  j.Number("zone", r.zone);
  j.Number("net", r.net);
  j.Number("node", r.node);
  j.Number("point", r.point);
  j.Close('}');
}

constexpr const char* kTodayNames[] = {"calls", "new_users", "posts", "feedback", "uploads", "downloads"};
static_assert(std::size(kTodayNames) == std::size(kHistoryCounts));

// FILE must be none of the files a run reads or writes: a web page's
// document written over the settings or LASTON.DAT would lose them.
void RefuseOwnFiles(const RunState& run, const std::string& file) {
  struct Own {
    std::string name;
    const char* what;
  };
  std::vector<Own> own = {{std::string(kSettingsFileName), "the settings file"},
                          {std::string(kOptionsFileName), "the options file"}};
  for (const char* extension : {".ASC", ".ANS", ".AVT"}) own.push_back({run.settings.BulletinName + extension, "a bulletin"});
  own.push_back({InDirectory(run.settings.DataDir, kLastOnFileName), "a BBS file"});
  own.push_back({InDirectory(run.settings.DataDir, kHistoryFileName), "a BBS file"});
  if (run.MailLinesWanted) own.push_back({run.LastCallPath, "a BBS file"});
  for (const Own& o : own)
    if (SameFile(file, o.name))
      RunErrorOn(kAccessDenied, MapPath(file),
                 std::string("is ") + o.what + ", " + MapPath(o.name) + ": --export writes only a file of its own");
}

void WriteDocument(RunState& run, const std::string& file) {
  const std::string document = ExportDocument(run);
  if (file == "-") {
    // As the preview's: a reader that went away is no failure, a full disk is.
    int err = WriteAll(1, document, BreakPending);
    if (err == EINTR) throw BreakEnd{};
    if (err == EPIPE) EndProcess(0);
    if (err != 0) RunError(CodeForErrno(err, ""), std::string("standard output: ") + std::strerror(err));
    return;
  }
  RefuseOwnFiles(run, file);
  TextFile out;
  out.Assign(file);
  out.Create();
  out.Write(document);
  if (BreakPending()) throw BreakEnd{};
  out.Commit();
}

}  // namespace

std::string ExportClock(int32_t seconds) {
  // Days since 1970 to a civil date, proleptic Gregorian.
  int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // Room for any int in each place, which the compiler cannot rule out.
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(year), static_cast<int>(month),
                static_cast<int>(day), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return text;
}

std::string ExportDocument(RunState& run) {
  const RecordLayout layout = run.layouts.laston.layout;
  const bool place = run.options.options.ExportPlace;
  Json j;
  j.out = "{";
  j.depth = 1;
  j.Text("layout", layout == RecordLayout::k120 ? "1.20" : "1993");
  j.Open("callers", '[');
  CallerSource& callers = *run.callers;
  callers.Begin();
  while (const LastOnRecord* r = callers.Next()) Caller(j, *r, layout, place);
  j.Close(']');
  j.Open("today", '{');
  for (size_t i = 0; i < std::size(kTodayNames); ++i) j.Number(kTodayNames[i], run.today.*kHistoryCounts[i]);
  j.Close('}');
  if (run.mail) {
    run.mail->Begin();
    j.Open("mail", '{');
    MailCall(j, "to", run.mail->Next());
    MailCall(j, "from", run.mail->Next());
    j.Close('}');
  } else {
    j.Literal("mail", "null");
  }
  j.out += "\n}\n";
  return j.out;
}

void RunExport(const std::vector<std::string>& args) {
  ConsoleQuietBreak();
  if (args.size() != 1 || args[0].empty()) {
    WriteAll(2, std::string(args.size() > 1 ? "rororido: --export takes one FILE\n"
                                            : "rororido: --export needs the name of a file, or - for standard output\n"));
    WriteAll(2, kExportUsage);
    EndProcess(1);
  }
  RunState run;
  run.records = RecordsChoiceFromEnvironment();
  // The run's road, with the document in place of the bulletins: nothing
  // of the run's own is created.
  for (const RunStep& step : kRunSteps) {
    if (step.creates) continue;
    if (step.write) WriteDocument(run, args[0]);
    else step.take(run);
  }
  run.settings_file.Close();
  run.laston.Close();
  EndProcess(0);
}
