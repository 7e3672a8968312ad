// The table of commands and the run's guard against a missing settings
// file.
#include "program/commands.h"

#include <iterator>
#include <string>

#include "base/maker.h"
#include "base/run_error.h"
#include "bulletin/export.h"
#include "bulletin/records_choice.h"
#include "bulletin/run_bulletins.h"
#include "console/colours.h"
#include "console/console.h"
#include "files/files.h"
#include "preview/preview.h"
#include "program/check.h"
#include "program/usage.h"
#include "settings/converter.h"
#include "settings/editor.h"
#include "settings/screens.h"
#include "settings/settings_file.h"

namespace {

void ShowMissingSettings() {
  ShowNotThere("File Not Found: ", kSettingsFileName);
  SetColor(kWhite);
  WriteLine("Type 'RORORIDO /C' at DOS prompt.");
  LineEnd();
}

int Run(const std::vector<std::string>&) {
  // Before the probe below, which opens the settings file.
  RecordsChoice records = RecordsChoiceFromEnvironment();
  if (FileExists(kSettingsFileName)) RunBulletins(records);
  // The screen tells the sysop at the console; the exit code and one line
  // on standard error tell a cron job that nothing was written.
  std::string why = WhyNotReadable(kSettingsFileName);
  ShowMissingSettings();
  if (why.empty()) {
    NoteForStandardError(MissingSettingsLine());
    EndProcess(kFileNotFound);
  }
  NoteForStandardError(why);
  EndProcess(kAccessDenied);
}

int Edit(const std::vector<std::string>&) { ConfigureSettings(); }
int Convert(const std::vector<std::string>&) { UpdateSettings(); }
int Preview(const std::vector<std::string>& args) { RunPreview(args); }
int Export(const std::vector<std::string>& args) { RunExport(args); }

}  // namespace

const Command kCommands[8] = {
    {"", {}, CommandNeeds::kRepairs, Run, "rororido              write the last callers bulletins\n"},
    {"/C", {"/c"}, CommandNeeds::kScreens, Edit, "rororido /C           edit the settings\n"},
    {"/U", {"/u"}, CommandNeeds::kScreens, Convert,
     "rororido /U           convert twelve-line settings to fourteen lines\n"},
    {"--preview", {}, CommandNeeds::kConsole, Preview,
     "rororido --preview [--plain] [--html OUT] [--] [FORM | PATH]\n"
     "                             show the bulletins as a caller's screen does\n"},
    // No repairs: a rewrite in place that a killed run left is read
    // through, as the check reads it, and left for the next run.
    {"--export", {}, CommandNeeds::kConsole, Export,
     "rororido --export FILE        the rows, today's counts and the mail\n"
     "                             lines as JSON for a web page (- : standard output)\n"},
    {"--check", {}, CommandNeeds::kProcess, RunCheck,
     "rororido --check      list what a run would read and write, and what\n"
     "                             a sysop should know; writes nothing\n"},
    {"--help", {"-h", "/?"}, CommandNeeds::kNothing, ShowHelp, "rororido --help | -h | /?     this text\n"},
    {"--version", {}, CommandNeeds::kNothing, ShowVersion,
     "rororido --version            the version and the licence\n"},
};

const Command* FindCommand(std::string_view first_argument) {
  for (const Command& command : kCommands) {
    if (first_argument == command.name) return &command;
    for (const char* alias : command.aliases)
      if (alias && first_argument == alias) return &command;
  }
  // An option the program does not have must not start a run that writes.
  if (first_argument.starts_with('-')) return nullptr;
  return &kCommands[0];
}
