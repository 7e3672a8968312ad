// The bulletin run. Not yet written: ends at once with exit code 0.
#include "bulletin/run.h"

#include "shell/run_error.h"

void RunBulletins() { EndProcess(0); }
