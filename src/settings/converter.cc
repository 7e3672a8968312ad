// The settings converter. Not yet written: ends at once with exit code 0.
#include "settings/converter.h"

#include "shell/run_error.h"

void UpdateSettings() { EndProcess(0); }
