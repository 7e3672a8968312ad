// The file layer: DOS-style names mapped onto host paths, text files read
// line by line and written by whole-file replacement, fixed-size record
// files opened read-only, whole files read, the existence test, the
// recovery of rewrites in place that were cut short (RecoveryFilesFor), the
// state folder that keeps some of their recovery files and the room a
// replacement needs (room.h). Every failure ends the process through
// RunError, naming the file; `where` is the caller's place.
#pragma once

#include "base/run_error.h"
#include "files/paths.h"
#include "files/record.h"
#include "files/recovery.h"
#include "files/replacement.h"
#include "files/room.h"
#include "files/state_folder.h"
#include "files/text.h"
#include "files/whole.h"
