// The usage text, the version lines and the usage error.
#include "program/usage.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/environment.h"
#include "base/host.h"
#include "base/run_error.h"

#ifndef RORORIDO_VERSION
#error "RORORIDO_VERSION comes from the project's version"
#endif

namespace {

// The usage text: the lines every host shares, and between them the
// host's own (base/environment.h).
constexpr std::string_view kUsageHead =
    "Usage: rororido              write the last callers bulletins\n"
    "       rororido /C           edit the settings\n"
    "       rororido /U           convert twelve-line settings to fourteen lines\n"
    "       rororido --preview [--plain] [--html OUT] [--] [FORM | PATH]\n"
    "                             show the bulletins as a caller's screen does\n"
    "       rororido --check      list what a run would read and write, and what\n"
    "                             a sysop should know; writes nothing\n"
    "       rororido --help | -h | /?     this text\n"
    "       rororido --version            the version and the licence\n"
    "\n"
    "Writes the last callers bulletin of a Renegade BBS from its LASTON.DAT,\n"
    "HISTORY.DAT and the mailer's LASTCALL.FD, in three forms: BulletinName.ASC,\n"
    ".ANS and .AVT. The settings are RORORIDO.CFG in the current folder, and only\n";
constexpr std::string_view kUsageCommands =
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
    "In /C, Ctrl-L at the menu draws the screen anew, as after another program\n"
    "wrote over it; Ctrl-Z types nothing in a field (it would end the file).\n"
    "\n"
    "Environment:\n";
constexpr std::string_view kUsageExit =
    "\n"
    "Exit status: 0 done; 1 bad command line or environment, or --check found\n"
    "something; 2 file not found (RORORIDO.CFG included); 3 path not found;\n"
    "4 too many open files; 5 access denied (an unreadable RORORIDO.CFG or one\n"
    "that is not a file included); 100 read past the end of a BBS file; 101 disk\n";
constexpr std::string_view kUsageError =
    "error also prints \"Runtime error NNN\" and one line on standard error that\n"
    "names the cause.\n"
    "\n";

const std::string& Usage() {
  static const std::string usage = [] {
    const HostUsageLines& host = UsageLinesOfThisHost();
    std::string text(kUsageHead);
    text += host.scheduled;
    text += kUsageCommands;
    text += host.environment;
    text += kUsageExit;
    text += host.exit_codes;
    text += kUsageError;
    text += host.documents;
    return text;
  }();
  return usage;
}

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

// The program's own forms that begin with "-"; every other such argument
// is an option it does not have, which must not start a run that writes.
bool IsOwnCommand(std::string_view argument) {
  return argument == "--preview" || argument == "--check";
}

}  // namespace

void ShowUsageError() { WriteAll(2, Usage()); }

std::optional<int> ShowHelpOrVersion(std::string_view first_argument) {
  if (first_argument == "--help" || first_argument == "-h" || first_argument == "/?")
    return Print(Usage());
  if (first_argument == "--version") return Print(kVersion);
  if (first_argument.starts_with('-') && !IsOwnCommand(first_argument)) {
    WriteAll(2, "rororido: unrecognised option '" + EscapeForLog(first_argument) + "'\n");
    ShowUsageError();
    return 1;
  }
  return std::nullopt;
}
