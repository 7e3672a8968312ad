// The bulletin run: the default command.
#pragma once

// Reads the settings and the BBS files, writes the three bulletins, shows the
// progress screen and ends the process with exit code 0.
[[noreturn]] void RunBulletins();
