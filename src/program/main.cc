// The entry point: chooses the command from the first argument and is the
// one place that ends the process.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/maker.h"
#include "base/run_error.h"
#include "base/signals.h"
#include "bulletin/records_choice.h"
#include "bulletin/run_bulletins.h"
#include "console/colours.h"
#include "console/console.h"
#include "files/files.h"
#include "preview/preview.h"
#include "program/check.h"
#include "program/ending.h"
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

[[noreturn]] void Dispatch(const std::string& command) {
  // Every command from here on writes files.
  AllowRepairs();
  if (command == "/C" || command == "/c") {
    ConsoleForScreens("/C");
    ConfigureSettings();
  }
  if (command == "/U" || command == "/u") {
    ConsoleForScreens("/U");
    UpdateSettings();
  }
  // Before the probe below, which opens the settings file.
  RecordsChoice records = RecordsChoiceFromEnvironment();
  if (FileExists(kSettingsFileName)) RunBulletins(records);
  // The screen as it has always been; the exit code and one line on
  // standard error tell a cron job that nothing was written.
  std::string why = WhyNotReadable(kSettingsFileName);
  ShowMissingSettings();
  if (why.empty()) {
    NoteForStandardError(MissingSettingsLine());
    EndProcess(kFileNotFound);
  }
  NoteForStandardError(why);
  EndProcess(kAccessDenied);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: help, version and a usage error touch no file
  // and no terminal.
  if (argc > 1)
    if (std::optional<int> code = ShowHelpOrVersion(argv[1])) return *code;
  PrepareProcess();
  // The check writes no screen: the console is never started.
  if (argc > 1 && std::string(argv[1]) == "--check") return RunCheck({argv + 2, argv + argc});
  ConsoleInit();
  return FinishProcess(EndingOf([&] {
    if (argc > 1 && std::string(argv[1]) == "--preview") RunPreview({argv + 2, argv + argc});
    Dispatch(argc > 1 ? argv[1] : "");
  }));
}
