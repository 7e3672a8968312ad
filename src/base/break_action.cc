// How a pending Break is acted on, alike on every host: the action that
// the console registered, then the end of the run by Break.
#include "base/signals.h"

#include "base/run_error.h"

namespace {

BreakAction g_break_action = nullptr;

}  // namespace

void SetBreakAction(BreakAction action) { g_break_action = action; }

void ActOnBreak() {
  if (!BreakPending()) return;
  if (g_break_action) g_break_action();
  ClearBreak();
  throw BreakEnd{};
}
