// The two colour bulletins, BulletinName + ".ANS" and + ".AVT": the plain
// bulletin's content with an ANSI or Avatar frame and BBS pipe colour codes
// ("|" and a colour setting) in everything after the frame.
#pragma once

#include <string>

struct RunState;

// The ANSI frame, 878 bytes, and the Avatar frame, 305 bytes.
const std::string& AnsiFrame();
const std::string& AvatarFrame();

// Write the whole body into run.ans or run.avt.
void WriteAnsBulletin(RunState& run);
void WriteAvtBulletin(RunState& run);
