// The usage text, the version lines and the usage error.
#include "program/usage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/environment.h"
#include "base/host.h"
#include "base/run_error.h"
#include "program/commands.h"
#include "settings/options_file.h"

#ifndef RORORIDO_VERSION
#error "RORORIDO_VERSION comes from the project's version"
#endif

namespace {

// What follows the commands' lines: the lines every host shares, and
// between them the host's own (base/environment.h).
constexpr std::string_view kAboutHead =
    "\n"
    "Writes the last callers bulletin of a Renegade BBS from its LASTON.DAT,\n"
    "HISTORY.DAT and the mailer's LASTCALL.FD, in three forms: BulletinName.ASC,\n"
    ".ANS and .AVT. The settings are RORORIDO.CFG in the current folder, and only\n";
constexpr std::string_view kAboutCommands =
    "/c and /u work too; any other argument that begins with \"-\" is a usage\n"
    "error; any other argument is a bulletin run.\n"
    "\n"
    "--preview shows FORM (ASC, ANS or AVT: BulletinName plus that extension),\n"
    "the bulletin file PATH, or all three; --plain without colour, --html OUT\n"
    "as an HTML page in the file OUT. It only reads.\n"
    "\n"
    "--check reads the settings and the BBS files as a run would and prints one\n"
    "line for each path and for each thing found; it exits 0 when it found\n"
    "nothing but the paths and the record layout, 1 otherwise.\n"
    "\n"
    "--export writes the rows the bulletins would show, today's counts and the\n"
    "mail lines as one JSON document (UTF-8) to FILE, replaced whole, or to\n";
constexpr std::string_view kAboutEditor =
    "\n"
    "In /C, Ctrl-L at the menu draws the screen anew, as after another program\n"
    "wrote over it; Ctrl-Z types nothing in a field (it would end the file);\n"
    "9 opens the page of RORORIDO.OPT (Q goes back to the menu).\n";
constexpr std::string_view kAboutEnvironment =
    "\n"
    "Environment:\n";
constexpr std::string_view kAboutExit =
    "\n"
    "Exit status: 0 done; 1 bad command line or environment, or --check found\n"
    "something; 2 file not found (RORORIDO.CFG included); 3 path not found;\n"
    "4 too many open files; 5 access denied (an unreadable RORORIDO.CFG or one\n"
    "that is not a file included); 100 read past the end of a BBS file; 101 disk\n";
constexpr std::string_view kAboutError =
    "error also prints \"Runtime error NNN\" and one line on standard error that\n"
    "names the cause.\n"
    "\n";

constexpr std::string_view kVersion =
    "rororido " RORORIDO_VERSION "\n"
    "Copyright (C) 2026 the Visitorlist authors\n"
    "License MIT: <https://opensource.org/licenses/MIT>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

int Print(std::string_view text) {
  int err = WriteAll(1, text);
  if (err == 0) return 0;
  std::string line = std::string("rororido: standard output: ") + std::strerror(err) + "\n";
  WriteAll(2, line);
  return 1;
}

// The sysop's choices, one line each from their rows: an example of the
// line and what it does.
std::string OptionsText() {
  std::string text =
      "\n"
      "RORORIDO.OPT beside RORORIDO.CFG holds the sysop's own choices, Key=Value\n"
      "lines (; begins a comment); without it every bulletin is as it always was.\n"
      "A line a run cannot take is named on standard error and passed over.\n";
  for (const OptionRow& row : kOptionRows) {
    std::string example = std::string("  ") + row.example;
    example.resize(std::max<size_t>(example.size() + 1, 33), ' ');
    text += example + row.meaning + "\n";
  }
  return text;
}

std::string UsageText() {
  std::string text;
  for (const Command& command : kCommands) {
    text += text.empty() ? "Usage: " : "       ";
    text += command.usage;
  }
  const HostUsageLines& host = UsageLinesOfThisHost();
  text += kAboutHead;
  text += host.scheduled;
  text += kAboutCommands;
  text += host.export_schema;
  text += kAboutEditor;
  text += OptionsText();
  text += kAboutEnvironment;
  text += host.environment;
  text += kAboutExit;
  text += host.exit_codes;
  text += kAboutError;
  text += host.documents;
  return text;
}

}  // namespace

void ShowUsageError() { WriteAll(2, UsageText()); }

int ShowHelp(const std::vector<std::string>&) { return Print(UsageText()); }

int ShowVersion(const std::vector<std::string>&) { return Print(kVersion); }

int RefuseOption(std::string_view first_argument) {
  WriteAll(2, "rororido: unrecognised option '" + EscapeForLog(first_argument) + "'\n");
  ShowUsageError();
  return 1;
}
