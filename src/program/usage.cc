// The usage text, the version lines and the usage error.
#include "program/usage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/host.h"
#include "base/run_error.h"
#include "program/commands.h"
#include "settings/options_file.h"

#ifndef RORORIDO_VERSION
#error "RORORIDO_VERSION comes from the project's version"
#endif

namespace {

// What follows the commands' lines.
constexpr std::string_view kAbout =
    "\n"
    "Writes the last callers bulletin of a Renegade BBS from its LASTON.DAT,\n"
    "HISTORY.DAT and the mailer's LASTCALL.FD, in three forms: BulletinName.ASC,\n"
    ".ANS and .AVT. The settings are RORORIDO.CFG in the current folder, and only\n"
    "there: run rororido in that folder (cron: cd to it first). /C creates it.\n"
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
    "mail lines as one JSON document (UTF-8) to FILE, replaced whole, or to\n"
    "standard output for -; its JSON Schema is share/rororido/export.schema.json\n"
    "under the install prefix. FILE must not be a file of the run (exit 5).\n"
    "\n"
    "In /C, Ctrl-L at the menu draws the screen anew, as after another program\n"
    "wrote over it; Ctrl-Z types nothing in a field (it would end the file);\n"
    "9 opens the page of RORORIDO.OPT (Q goes back to the menu).\n"
    "@OPTIONS@"
    "\n"
    "Environment:\n"
    "  RORORIDO_RECORDS  BBS record layouts: 1993, 1.20, or auto (the default)\n"
    "  NO_COLOR          set: the preview shows no colour\n"
    "  STATE_DIRECTORY   where a rewrite in place keeps its recovery file when the\n"
    "                    file's own folder cannot take it (systemd's StateDirectory)\n"
    "  XDG_STATE_HOME    else in $XDG_STATE_HOME/rororido\n"
    "  HOME              else in ~/.local/state/rororido\n"
    "  TERM              the terminal, by its terminfo description (dumb: the plain\n"
    "                    forms; fewer than 8 colours: none, in the preview too)\n"
    "  LC_ALL, LC_CTYPE, LANG\n"
    "                    only the terminal's character set (UTF-8; a set iconv\n"
    "                    knows, such as ISO-8859-1; else ASCII look-alikes)\n"

    "\n"
    "Exit status: 0 done; 1 bad command line or environment, or --check found\n"
    "something; 2 file not found (RORORIDO.CFG included); 3 path not found;\n"
    "4 too many open files; 5 access denied (an unreadable RORORIDO.CFG or one\n"
    "that is not a file included); 100 read past the end of a BBS file; 101 disk\n"
    "full; 106 settings line 11 not a number; 150 read-only file system;\n"
    "152 device not ready; 162 I/O error; 203 out of memory; 255 Break (Ctrl-C,\n"
    "SIGTERM, SIGHUP); any other host failure exits with its errno. A run-time\n"
    "error also prints \"Runtime error NNN\" and one line on standard error that\n"
    "names the cause.\n"
    "\n"
    "Report problems as the README says. The README and its pages (README.md,\n"
    "docs/*.md) are in share/doc/rororido under the install prefix: in\n"
    "/usr/share/doc/rororido from the package, which gzips the larger ones.\n"
    "The manual: man rororido\n";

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
  std::string about(kAbout);
  about.replace(about.find("@OPTIONS@"), 9, OptionsText());
  return text += about;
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
