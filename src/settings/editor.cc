// The settings editor. Not yet written: ends at once with exit code 0.
#include "settings/editor.h"

#include "shell/run_error.h"

void ConfigureSettings() { EndProcess(0); }
