// rororido --export: the document read as a web page's tools read it
// (strict UTF-8 JSON, valid against doc/export.schema.json), its rows the
// bulletins' rows in their order, and FILE written whole or not at all,
// never over a file of the run.
#include "bulletin/export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <sstream>

#include "testing/bbs_fixture.h"
#include "testing/host_fault.h"
#include "testing/tmux.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool JsonSchemaAvailable() { return RunTool({"python3", "-c", "import jsonschema"}).status == 0; }

// The document as export_probe.py reads it: "valid", then each caller's
// fields, tab-separated; or why it is not valid.
std::vector<std::string> Probe(const std::string& document, const std::vector<std::string>& fields) {
  std::vector<std::string> argv = {"python3", EXPORT_PROBE, EXPORT_SCHEMA, document};
  argv.insert(argv.end(), fields.begin(), fields.end());
  ToolRun probe = RunTool(argv);
  return Lines(probe.out);
}

#define REQUIRE_JSONSCHEMA() \
  if (!JsonSchemaAvailable()) GTEST_SKIP() << "python3-jsonschema is not installed"

// The test BBS with its mail lines, in the current folder.
void WriteBbsWithMail() {
  TestBbs bbs;
  bbs.settings.MailerDir = "MAILER";
  bbs.Write();
}

BinaryRun Export(const std::string& file, std::vector<std::string> env = {}) {
  return RunBinary({.args = {"--export", file}, .env = std::move(env)});
}

// Every file under the folder with its bytes.
void Files(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& into) {
  for (const std::string& name : ListDir(folder)) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) Files(path, prefix + name + "/", into);
    else into[prefix + name] = S_ISREG(st.st_mode) ? ReadFileBytes(path) : "(not a file)";
  }
}
std::map<std::string, std::string> Files() {
  std::map<std::string, std::string> files;
  Files(".", "", files);
  return files;
}

constexpr int32_t At(int h, int m) { return 19675 * 86400 + h * 3600 + m * 60; }  // 14 November 2023

// A current BBS's day: a caller on line (no logoff yet), the sysop's own
// call, a caller's two logins, and the calls' counters.
std::vector<LastOn120> CurrentDay() {
  LastOn120 ann{7, "Ann Arbor", "Ypsilanti, MI", 14400, At(9, 0), 1, 0, 1, 70, At(9, 8)};
  ann.counters[0] = 2;
  ann.counters[5] = 65535;
  ann.uploaded_kb = 310;
  LastOn120 sysop{12, "Sysop", "Local", 0, At(9, 5), 0, 0, 2, 1, At(9, 30)};
  LastOn120 again{7, "Ann Arbor", "Ypsilanti, MI", 28800, At(9, 20), 0, 0, 1, 70, At(9, 40)};
  again.counters[1] = 4;
  again.downloaded_kb = 2048;
  LastOn120 hidden{99, "Lurker", "Nowhere", 2400, At(9, 50), 0, 1, 2, 99, 0};
  LastOn120 bob{8, "Bob Online", "Duluth, MN", 33600, At(10, 15), 0, 0, 3, 80, 0};
  return {ann, sysop, again, hidden, bob};
}

void WriteCurrentDay() {
  WriteFileBytes("DATA/LASTON.DAT", LastOn120File(CurrentDay()));
  WriteFileBytes("DATA/HISTORY.DAT", History120File({{5, 1, 2, 0, 3, 4}}));
}

const std::vector<std::string> kRowFields = {"number", "name", "place", "speed", "time", "new_user"};
const std::vector<std::string> kCallFields = {"node",          "logon",           "logoff",
                                              "uploads",       "downloads",       "messages_read",
                                              "messages_posted", "email_sent",    "feedback_sent",
                                              "uploaded_kb",   "downloaded_kb"};

TEST(ExportTest, TheDocumentHoldsTheBulletinsRowsInTheirOrder) {
  REQUIRE_JSONSCHEMA();
  struct Case {
    const char* what;
    bool current;
    const char* options;  // RORORIDO.OPT, or none
    std::vector<std::string> callers;  // kRowFields of each, then kCallFields with the 1.20 layout
  };
  const Case cases[] = {
      {"the early layout, oldest first", false, nullptr,
       {"5\tPixel Pirate\tHibbing, MN\t300\t06:12 pm\ttrue",
        "563\tBuck Larrabee\tAshland, WI\t16800\t07:44 pm\tfalse",
        "12\tSysop\tLocal\tLocal\t08:05 pm\tfalse",
        "977\tIngrid Halvorsen\tTwo Harbors, MN\t9600\t09:31 pm\tfalse",
        "1042\tThe Gray Modem\tSuperior, WI\t2400\t10:47 pm\tfalse",
        "1186\tOzzie Bramble\tThunder Bay, ON\t14400\t11:20 pm\ttrue",
        "1187\tMarla Quickfoot\tDuluth, MN\t28800\t11:52 pm\tfalse"}},
      {"the early layout under the choices", false,
       "HideNames=Sysop\r\nSpeedText=Local=Local;*=Telnt\r\nExportPlace=No\r\n",
       {"5\tPixel Pirate\t(none)\tTelnt\t06:12 pm\ttrue", "563\tBuck Larrabee\t(none)\tTelnt\t07:44 pm\tfalse",
        "977\tIngrid Halvorsen\t(none)\tTelnt\t09:31 pm\tfalse",
        "1042\tThe Gray Modem\t(none)\tTelnt\t10:47 pm\tfalse",
        "1186\tOzzie Bramble\t(none)\tTelnt\t11:20 pm\ttrue",
        "1187\tMarla Quickfoot\t(none)\tTelnt\t11:52 pm\tfalse"}},
      // Invisible callers are left out; on line: no logoff yet.
      {"the 1.20 layout", true, nullptr,
       {"7\tAnn Arbor\tYpsilanti, MI\t14400\t09:00\ttrue\t1\t2023-11-14T09:00:00\t2023-11-14T09:08:00\t2\t0\t0\t0\t0"
        "\t65535\t310\t0",
        "12\tSysop\tLocal\tLocal\t09:05\tfalse\t2\t2023-11-14T09:05:00\t2023-11-14T09:30:00\t0\t0\t0\t0\t0\t0\t0\t0",
        "7\tAnn Arbor\tYpsilanti, MI\t28800\t09:20\tfalse\t1\t2023-11-14T09:20:00\t2023-11-14T09:40:00\t0\t4\t0\t0"
        "\t0\t0\t0\t2048",
        "8\tBob Online\tDuluth, MN\t33600\t10:15\tfalse\t3\t2023-11-14T10:15:00\tnull\t0\t0\t0\t0\t0\t0\t0\t0"}},
      // The merged row is the newest call's, with the new-user mark of the
      // first.
      {"the 1.20 layout under the choices", true, "HideNames=sysop\r\nMergeRepeats=30\r\n",
       {"7\tAnn Arbor\tYpsilanti, MI\t28800\t09:20\ttrue\t1\t2023-11-14T09:20:00\t2023-11-14T09:40:00\t0\t4\t0\t0"
        "\t0\t0\t0\t2048",
        "8\tBob Online\tDuluth, MN\t33600\t10:15\tfalse\t3\t2023-11-14T10:15:00\tnull\t0\t0\t0\t0\t0\t0\t0\t0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    TestBbs bbs;
    bbs.settings.MailerDir = "MAILER";
    bbs.Write();
    ::unlink("RORORIDO.OPT");
    if (c.options) WriteFileBytes("RORORIDO.OPT", c.options);
    if (c.current) WriteCurrentDay();
    const std::vector<std::string> env = {c.current ? "RORORIDO_RECORDS=1.20" : "RORORIDO_RECORDS=1993"};
    BinaryRun run = Export("out.json", env);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    std::vector<std::string> fields = kRowFields;
    if (c.current) fields.insert(fields.end(), kCallFields.begin(), kCallFields.end());
    std::vector<std::string> probed = Probe("out.json", fields);
    ASSERT_FALSE(probed.empty());
    EXPECT_EQ(probed[0], "valid");
    std::vector<std::string> expected = {"valid"};
    expected.insert(expected.end(), c.callers.begin(), c.callers.end());
    EXPECT_EQ(probed, expected);
    // The bulletins of a run: row i shows caller i.
    ASSERT_EQ(RunBinary({.env = env}).exit_code, 0);
    const std::vector<std::string> rows = LinesFrom(ReadBulletins().asc, kAscFrameEnd);
    for (size_t i = 0; i + 1 < expected.size(); ++i) {
      std::vector<std::string> parts;
      std::istringstream in(expected[i + 1]);
      for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
      ASSERT_LT(i, rows.size());
      EXPECT_NE(rows[i].find("   " + parts[4] + "   " + parts[1]), std::string::npos) << rows[i];
      EXPECT_TRUE(rows[i].ends_with(" " + parts[3])) << rows[i];
    }
    EXPECT_EQ(rows.at(c.callers.size()), "");
  }
}

TEST(ExportTest, TodayAndTheMailLines) {
  ScratchDir dir;
  WriteBbsWithMail();
  ASSERT_EQ(Export("out.json").exit_code, 0);
  const std::string doc = ReadFileBytes("out.json");
  EXPECT_NE(doc.find("  \"today\": {\n    \"calls\": 38,\n    \"new_users\": 3,\n    \"posts\": 7,\n"
                     "    \"feedback\": 1,\n    \"uploads\": 12,\n    \"downloads\": 9\n  },\n"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("    \"to\": {\n      \"system\": \"Iron Range Relay\",\n      \"text\": \"Mesabi Net "
                     "Gateway\",\n      \"address\": \"2:65535/7.12\",\n      \"zone\": 2,\n"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("    \"from\": {\n      \"system\": \"Northern Lights Hub\""), std::string::npos) << doc;
  TestBbs bbs;
  bbs.settings.MailerDir = "no";
  bbs.Write();
  ASSERT_EQ(Export("out.json").exit_code, 0);
  EXPECT_TRUE(ReadFileBytes("out.json").ends_with("  \"mail\": null\n}\n")) << ReadFileBytes("out.json");
}

// Code page 437 made UTF-8; whatever a caller typed that JSON or a page
// would take for its own is escaped.
TEST(ExportTest, TextIsUtf8AndEveryCallersByteIsEscaped) {
  REQUIRE_JSONSCHEMA();
  ScratchDir dir;
  TestBbs bbs;
  bbs.callers = {{1, "J\x81rgen \"<b>&\\ \xE1", "K\xA2ln\xFF</script>", "14400", "09:00", 0}};
  bbs.settings.CallerCount = "0";
  bbs.Write();
  ASSERT_EQ(Export("out.json").exit_code, 0);
  const std::string doc = ReadFileBytes("out.json");
  EXPECT_NE(doc.find("\"name\": \"J\xC3\xBCrgen \\\"\\u003cb\\u003e\\u0026\\\\ \xC3\x9F\""), std::string::npos)
      << doc;
  EXPECT_NE(doc.find("\"place\": \"K\xC3\xB3ln\xC2\xA0\\u003c/script\\u003e\""), std::string::npos) << doc;
  EXPECT_EQ(Probe("out.json", {"name", "place"}),
            (std::vector<std::string>{"valid", "J\xC3\xBCrgen \"<b>&\\ \xC3\x9F\tK\xC3\xB3ln\xC2\xA0</script>"}));
}

TEST(ExportTest, MinusWritesTheDocumentToStandardOutput) {
  ScratchDir dir;
  TestBbs bbs;
  bbs.Write();
  ASSERT_EQ(Export("out.json").exit_code, 0);
  auto before = Files();
  BinaryRun run = Export("-");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, ReadFileBytes("out.json"));
  EXPECT_EQ(Files(), before);
  // A full disk behind standard output is a failure; no folder is named.
  run = RunBinary({.program = "/bin/sh", .args = {"-c", "exec \"$0\" --export - >/dev/full", BinaryPath()}});
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_EQ(run.err, "rororido: standard output: No space left on device\n");
}

// A web page's document written over the settings or a BBS file would
// lose them: refused with 5 before anything is written.
TEST(ExportTest, AFileOfTheRunIsRefused) {
  struct Case {
    const char* file;
    std::function<void()> plant = [] {};
  };
  const Case cases[] = {
      {"RORORIDO.CFG"},
      {"rororido.cfg"},  // the settings file, as DOS names it
      {"RORORIDO.OPT", [] { WriteFileBytes("RORORIDO.OPT", "; mine\r\n"); }},
      {"RORORIDO.OPT"},  // not there yet
      {"MISC/LOGON1.ANS"},
      {"MISC\\LOGON1.AVT", [] { ::unlink("MISC/LOGON1.AVT"); }},  // the next run writes it
      {"DATA/LASTON.DAT"},
      {"./DATA/../DATA/HISTORY.DAT"},
      {"MAILER/LASTCALL.FD"},
      {"link.json", [] { ASSERT_EQ(::symlink("DATA/LASTON.DAT", "link.json"), 0); }},
      {"hard.json", [] { ASSERT_EQ(::link("MISC/LOGON1.ASC", "hard.json"), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDir dir;
    WriteBbsWithMail();
    WriteOldBulletins();
    c.plant();
    auto before = Files();
    BinaryRun run = Export(c.file);
    EXPECT_EQ(run.exit_code, 5) << run.out << run.err;
    EXPECT_NE(run.err.find(": --export writes only a file of its own"), std::string::npos) << run.err;
    EXPECT_EQ(Files(), before);
  }
}

TEST(ExportTest, ArgumentsThatDoNotFitAreAUsageError) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--export"}, {"--export", ""},
                                        {"--export", "a.json", "b.json"}}) {
    ScratchDir dir;
    TestBbs bbs;
    bbs.Write();
    auto before = Files();
    BinaryRun run = RunBinary({.args = args});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("Usage: rororido --export FILE"), std::string::npos) << run.err;
    EXPECT_EQ(Files(), before);
  }
}

// A run that fails or is broken before FILE is whole leaves the old one,
// byte for byte, and nothing beside it: every host call in turn.
TEST(ExportTest, EveryFailureAndBreakLeavesTheOldFile) {
  ScratchDir dir;
  WriteBbsWithMail();
  ASSERT_EQ(Export("new.json").exit_code, 0);
  const std::string complete = ReadFileBytes("new.json");
  ::unlink("new.json");
  for (bool broken : {false, true}) {
    bool fired = true;
    int n = 1;
    for (; fired; ++n) {
      SCOPED_TRACE((broken ? "Break before call " : "EIO at call ") + std::to_string(n));
      WriteFileBytes("out.json", "old document\n");
      auto before = Files();
      Ending e;
      UseTestConsole();
      {
        HostFault fault;
        if (broken) fault.BreakBeforeNth(HostCall::kAny, n);
        else fault.FailNth(HostCall::kAny, n, EIO);
        e = RunCommand([] { RunExport({"out.json"}); });
        fired = fault.Fired();
      }
      // Only a failure once it is renamed into place (the folder's sync)
      // comes with the new document.
      std::map<std::string, std::string> after = Files();
      const std::string now = after["out.json"];
      if (now != complete) {
        EXPECT_EQ(now, "old document\n") << e.detail;
        EXPECT_NE(e.kind, Ending::kEnd);
      } else if (!fired) {
        EXPECT_EQ(e.kind, Ending::kEnd) << e.detail;
      }
      after["out.json"] = before["out.json"];
      EXPECT_EQ(after, before);
    }
    EXPECT_GT(n, 10);
  }
}

TEST(ExportTest, TheBbsClockHasNoZone) {
  struct Case {
    int32_t seconds;
    const char* shown;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00"},          {1700000000, "2023-11-14T22:13:20"},
      {951782400, "2000-02-29T00:00:00"},  {INT32_MAX, "2038-01-19T03:14:07"},
      {-1, "1969-12-31T23:59:59"},         {INT32_MIN, "1901-12-13T20:45:52"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportClock(c.seconds), c.shown) << c.seconds;
}

}  // namespace
