// Running a command to its end, and finishing the process after it.
#include "program/ending.h"

#include <cstdio>
#include <new>

#include "base/run_error.h"
#include "console/console.h"
#include "files/content.h"
#include "files/replacement.h"

Ending EndingOf(const std::function<void()>& command) {
  Ending ending;
  try {
    command();
  } catch (const ProcessEnd& e) {
    ending.kind = Ending::kEnd;
    ending.code = e.code;
  } catch (const RunErrorEnd& e) {
    ending.kind = Ending::kRunError;
    ending.code = e.code;
    ending.detail = e.detail;
    ending.message = RunErrorMessage(e.code, e.place);
  } catch (const BreakEnd&) {
    ending.kind = Ending::kBreak;
    ending.code = kBreakExitCode;
  } catch (const RefusalEnd& e) {
    ending.kind = Ending::kRefused;
    ending.code = kRefusalExitCode;
    ending.detail = e.reason;
  } catch (const std::bad_alloc&) {
    // No place: the failing allocation could be anywhere.
    ending.kind = Ending::kRunError;
    ending.code = kHeapOverflow;
    ending.detail = "out of memory";
    ending.message = RunErrorMessage(kHeapOverflow, Place{});
  }
  RemoveTemporaryFiles();
  // A command cut short after a rename keeps it through a power loss too.
  SyncWaitingFoldersQuietly();
  ending.notes = TakeNotes(ending.kind == Ending::kRunError);
  return ending;
}

int FinishProcess(const Ending& ending) {
  // Break cut the last output short: the process ends as Break ends it,
  // and standard error, often the same blocked terminal, is left alone.
  if (ConsoleFinish(ending.message)) return kBreakExitCode;
  for (const std::string& note : ending.notes)
    std::fprintf(stderr, "rororido: %s\n", EscapeForLog(note).c_str());
  if (!ending.detail.empty())
    std::fprintf(stderr, "rororido: %s\n", EscapeForLog(ending.detail).c_str());
  return ending.code;
}
