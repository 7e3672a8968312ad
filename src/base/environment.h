// What the process finds around it besides its arguments and files: where
// standard output goes and the variables the preview reads.
#pragma once

// True when standard output is a terminal.
bool StandardOutputIsTerminal();

// The width of the terminal on standard output in columns; 0 when it is no
// terminal or does not say.
int StandardOutputColumns();

// True when NO_COLOR is set in the environment, to anything at all.
bool NoColorRequested();

// True when TERM is "dumb": a terminal that takes no escape sequences.
bool DumbTerminal();
