// The user's own state folder: where a rewrite in place keeps its recovery
// file when the target's folder cannot take one. It survives a reboot and
// no one else can plant a file in it: $STATE_DIRECTORY (systemd's, the
// first of its list), else $XDG_STATE_HOME/rororido, else
// $HOME/.local/state/rororido; only an absolute path counts. It is trusted
// only while it is the user's own and writable by no one else.
#pragma once

#include <string>

#include "base/run_error.h"

// The folder the environment names; empty when it names none.
std::string StateFolderPath();

// A descriptor (O_PATH) of the state folder, made (0700, with the missing
// folders below its base) where it is missing. One that cannot be named,
// made or trusted is run-time error 5 naming it, before anything is written.
int OpenStateFolder(Where where);

// The state folder as it stands, for the look-ups: its descriptor, or -1
// when it is missing, out of reach or not to be trusted; any other failure
// is a run-time error. Nothing is made.
int FindStateFolder(Where where);

// Why a rewrite that needs the state folder would fail, in a sysop's
// words; empty when it would not. Nothing is made.
std::string StateFolderProblem();
