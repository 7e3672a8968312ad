// The bulletin run, the default command: reads the settings and the BBS
// files and writes the three bulletins, with a progress screen.
#pragma once

#include "bulletin/records_choice.h"

// Ends the process with exit code 0, or through RunError. A bulletin it did
// not finish keeps its previous content. The record layouts are chosen once,
// when LASTON.DAT and HISTORY.DAT are opened; a run that went well writes
// nothing on standard error but where neither file told its layout, and
// one that read past the end of either names their layouts there, unless
// they are the early ones by their sizes.
[[noreturn]] void RunBulletins(RecordsChoice records = RecordsChoice::kAuto);
