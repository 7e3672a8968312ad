// Standard output and the environment, asked of the host.
#include "base/environment.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool StandardOutputIsTerminal() { return ::isatty(1) == 1; }

int StandardOutputColumns() {
  winsize ws{};
  if (::ioctl(1, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

bool NoColorRequested() { return std::getenv("NO_COLOR") != nullptr; }

bool DumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

const HostUsageLines& UsageLinesOfThisHost() {
  static constexpr HostUsageLines kLines = {
      "there: run rororido in that folder (cron: cd to it first). /C creates it.\n",
      "standard output for -; its JSON Schema is share/rororido/export.schema.json\n"
      "under the install prefix. FILE must not be a file of the run (exit 5).\n",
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
      "                    knows, such as ISO-8859-1; else ASCII look-alikes)\n",
      "full; 106 settings line 11 not a number; 150 read-only file system;\n"
      "152 device not ready; 162 I/O error; 203 out of memory; 255 Break (Ctrl-C,\n"
      "SIGTERM, SIGHUP); any other host failure exits with its errno. A run-time\n",
      "Report problems as the README says. The README and its pages (README.md,\n"
      "docs/*.md) are in share/doc/rororido under the install prefix: in\n"
      "/usr/share/doc/rororido from the package, which gzips the larger ones.\n"
      "The manual: man rororido\n",
  };
  return kLines;
}
