// The usage text and the version line.
#include "shell/usage.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "shell/host.h"

#ifndef RORORIDO_VERSION
#error "RORORIDO_VERSION comes from the project's version"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: rororido              write the last callers bulletins\n"
    "       rororido /C           edit the settings\n"
    "       rororido /U           convert twelve-line settings to fourteen lines\n"
    "       rororido --preview [--plain] [--html OUT] [FORM | PATH]\n"
    "                             show the bulletins as a caller's screen does\n"
    "       rororido --help | -h | /?     this text\n"
    "       rororido --version            the version\n"
    "\n"
    "Writes the last callers bulletin of a Renegade BBS from its LASTON.DAT,\n"
    "HISTORY.DAT and the mailer's LASTCALL.FD, in three forms: BulletinName.ASC,\n"
    ".ANS and .AVT. The settings are RORORIDO.CFG in the current folder, and only\n"
    "there: run rororido in that folder (cron: cd to it first). /C creates it.\n"
    "/c and /u work too; any other argument is a bulletin run.\n"
    "\n"
    "--preview shows FORM (ASC, ANS or AVT: BulletinName plus that extension),\n"
    "the bulletin file PATH, or all three; --plain without colour, --html OUT\n"
    "as an HTML page in the file OUT. It only reads.\n"
    "\n"
    "Environment:\n"
    "  RORORIDO_RECORDS  BBS record layouts: 1993, 1.20, or auto (the default)\n"
    "  NO_COLOR          set: the preview shows no colour\n"
    "  TMPDIR            where an in-place rewrite gathers its copy (/tmp)\n"
    "  TERM              the terminal, by its terminfo description\n"
    "  LC_ALL, LC_CTYPE, LANG\n"
    "                    only whether the terminal is UTF-8 (if not, ASCII is sent)\n"
    "\n"
    "Exit status: 0 done; 1 bad command line or environment; 2 file not found;\n"
    "3 path not found; 4 too many open files; 5 access denied; 100 read past the\n"
    "end of a BBS file; 101 disk full; 106 settings line 11 not a number;\n"
    "150 read-only file system; 152 device not ready; 162 I/O error; 203 out of\n"
    "memory; 255 Break (Ctrl-C, SIGTERM, SIGHUP); any other host failure exits\n"
    "with its errno. A run-time error also prints \"Runtime error NNN\" and one\n"
    "line on standard error that names the cause.\n"
    "\n"
    "The manual: man rororido\n";

int Print(std::string_view text) {
  int err = WriteAll(1, text);
  if (err == 0) return 0;
  std::string line = std::string("rororido: standard output: ") + std::strerror(err) + "\n";
  WriteAll(2, line);
  return 1;
}

}  // namespace

std::optional<int> ShowHelpOrVersion(std::string_view first_argument) {
  if (first_argument == "--help" || first_argument == "-h" || first_argument == "/?")
    return Print(kUsage);
  if (first_argument == "--version") return Print("rororido " RORORIDO_VERSION "\n");
  return std::nullopt;
}
