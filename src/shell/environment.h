// What the process finds around it besides its arguments and files: where
// standard output goes and the one variable the preview reads.
#pragma once

// True when standard output is a terminal.
bool StandardOutputIsTerminal();

// True when NO_COLOR is set in the environment, to anything at all.
bool NoColorRequested();
