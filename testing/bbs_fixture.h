// Test fixture: a small BBS in the current (scratch) folder built from
// readable tables, and the bulletin run over it, in-process.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "bulletin/run_bulletins.h"
#include "testing/record_builder.h"
#include "testing/support.h"

// Settings A to N: the defaults, but with paths inside the folder.
inline Settings TestSettings() {
  return {"DATA", "MISC\\LOGON1", "14", "10", "11", "09", "13",
          "NO",   "11",           "09", "6",  "Y",  "Y",  "Y"};
}

// Record 0 first: the latest caller.
inline std::vector<LastOnRecord> TestCallers() {
  return {
      {1187, "Marla Quickfoot", "Duluth, MN", "28800", "11:52 pm", 0},
      {1186, "Ozzie Bramble", "Thunder Bay, ON", "14400", "11:20 pm", 1},
      {1042, "The Gray Modem", "Superior, WI", "2400", "10:47 pm", 0},
      {977, "Ingrid Halvorsen", "Two Harbors, MN", "9600", "09:31 pm", 2},
      {12, "Sysop", "Local", "Local", "08:05 pm", 0},
      {563, "Buck Larrabee", "Ashland, WI", "16800", "07:44 pm", 255},
      {5, "Pixel Pirate", "Hibbing, MN", "300", "06:12 pm", 1},
  };
}

struct TestBbs {
  Settings settings = TestSettings();
  std::vector<LastOnRecord> callers = TestCallers();
  // Yesterday, then today: calls, new users, posts, feedback, uploads, downloads.
  std::vector<HistoryRecord> days = {{77, 7, 77, 7, 77, 7}, {38, 3, 7, 1, 12, 9}};
  // Record 0 inbound, record 1 outbound.
  std::vector<LastCallRecord> mail = {
      {"Northern Lights Hub", "Duluth Echo Exchange", 1, 282, 1031, 0},
      {"Iron Range Relay", "Mesabi Net Gateway", 2, 65535, 7, 12},
  };

  void Write() const {
    ::mkdir("DATA", 0777);
    ::mkdir("MISC", 0777);
    ::mkdir("MAILER", 0777);
    WriteFileBytes("RORORIDO.CFG", SettingsFile(settings));
    WriteFileBytes("DATA/LASTON.DAT", LastOnFile(callers));
    WriteFileBytes("DATA/HISTORY.DAT", HistoryFile(days));
    WriteFileBytes("MAILER/LASTCALL.FD", LastCallFile(mail));
  }
};

struct Bulletins {
  std::string asc, ans, avt;
  bool operator==(const Bulletins&) const = default;
};

// Where each bulletin's lines after its frame begin: after "@7" and the
// plain frame, after each colour frame and its line end.
constexpr size_t kAscFrameEnd = 2 + 480;
constexpr size_t kAnsFrameEnd = 878 + 2;
constexpr size_t kAvtFrameEnd = 305 + 2;

// A bulletin's lines from `start` on, each without its CR LF.
inline std::vector<std::string> LinesFrom(std::string_view bulletin, size_t start) {
  std::vector<std::string> lines;
  size_t end;
  for (size_t at = start; (end = bulletin.find("\r\n", at)) != std::string_view::npos; at = end + 2)
    lines.emplace_back(bulletin.substr(at, end - at));
  return lines;
}

inline Bulletins ReadBulletins(const std::string& base = "MISC/LOGON1") {
  return {ReadFileBytes(base + ".ASC"), ReadFileBytes(base + ".ANS"),
          ReadFileBytes(base + ".AVT")};
}

// Old bulletins, to see whether a run replaced them.
inline void WriteOldBulletins(const std::string& base = "MISC/LOGON1") {
  WriteFileBytes(base + ".ASC", "old plain\r\n");
  WriteFileBytes(base + ".ANS", "old ansi\r\n");
  WriteFileBytes(base + ".AVT", "old avatar\r\n");
}

inline Ending RunBulletinsInProcess() {
  UseTestConsole();
  return RunCommand([] { RunBulletins(); });
}
