// Key decoding for the terminal.
#include "shell/keys.h"
