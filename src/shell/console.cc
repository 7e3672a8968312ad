// The console. Placeholder.
#include "shell/console.h"
