// The bulletin run, the default command: reads the settings and the BBS
// files and writes the three bulletins, with a progress screen.
#pragma once

#include <cstdint>
#include <string>

#include "bulletin/records.h"
#include "shell/files.h"

// What the run and its three writers share for the whole run.
struct RunState {
  // Settings A to N; K is settings line 11 read as a number.
  std::string DataDir;
  std::string BulletinName;
  std::string NumberColor;
  std::string TimeColor;
  std::string NameColor;
  std::string CityColor;
  std::string BaudColor;
  std::string MailerDir;  // the path of LASTCALL.FD once mail lines are wanted
  std::string EchoToColor;
  std::string EchoFromColor;
  int16_t CallerCount = 0;
  std::string PauseAtEnd;
  std::string AllowAbort;
  std::string ShowStats;
  bool MailLinesWanted = false;

  TextFile settings;
  TextFile asc;
  TextFile ans;
  TextFile avt;
  RecordFile laston;
  RecordFile history;
  RecordFile lastcall;  // assigned only when mail lines are wanted

  LastOnRecord last_on;
  LastCallRecord last_call;
  HistoryRecord today;
};

// The settings' accepted forms; every other text, a trailing blank
// included, is not one of them.
bool IsYes(const std::string& value);       // "Y" or "y"
bool IsNo(const std::string& value);        // "N" or "n"
bool IsNoMailer(const std::string& value);  // "NO", "nO", "no" or "No"

// Ends the process with exit code 0, or through RunError. A bulletin it did
// not finish keeps its previous content.
[[noreturn]] void RunBulletins();
