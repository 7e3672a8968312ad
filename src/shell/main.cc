// The entry point: chooses the command from the first argument and is the
// one place that ends the process.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bulletin/records_choice.h"
#include "bulletin/run.h"
#include "preview/preview.h"
#include "settings/converter.h"
#include "settings/editor.h"
#include "shell/console.h"
#include "shell/ending.h"
#include "shell/files.h"
#include "shell/maker.h"
#include "shell/run_error.h"
#include "shell/signals.h"
#include "shell/usage.h"

namespace {

[[noreturn]] void ShowMissingSettings() {
  ClearScreen();
  Beep();
  SetColor(7);
  Write("File Not Found: ");
  SetColor(140);
  Write(kSettingsFileName);
  Beep();
  Wait(5000);
  LineEnd();
  SetColor(15);
  WriteLine("Type 'RORORIDO /C' at DOS prompt.");
  LineEnd();
  EndProcess(0);
}

[[noreturn]] void Dispatch(const std::string& command) {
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
  // A settings file that is there but cannot be read gets the same screen;
  // a cron job still learns why.
  std::string why = WhyNotReadable(kSettingsFileName);
  if (!why.empty()) std::fprintf(stderr, "rororido: %s\n", EscapeForLog(why).c_str());
  ShowMissingSettings();
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: help and version touch no file and no terminal.
  if (argc > 1)
    if (std::optional<int> code = ShowHelpOrVersion(argv[1])) return *code;
  PrepareProcess();
  ConsoleInit();
  return FinishProcess(EndingOf([&] {
    if (argc > 1 && std::string(argv[1]) == "--preview") RunPreview({argv + 2, argv + argc});
    Dispatch(argc > 1 ? argv[1] : "");
  }));
}
