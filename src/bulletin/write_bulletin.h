// The bulletin's one layout, written in each of its three forms: .ASC with
// no colour at all, .ANS and .AVT with a frame in the terminal's colour
// language and BBS pipe colour codes ("|" and a colour setting) after it.
#pragma once

#include <cstddef>
#include <string>

#include "bulletin/caller_row.h"
#include "bulletin/frame.h"
#include "files/files.h"

struct RunState;

// What differs between the three files.
struct BulletinForm {
  const char* extension;  // after BulletinName
  const FramePainter* painter;
  const char* before_frame;  // "@7" in the plain file
  bool line_end_after_frame;
  // Colours as "|" and the setting, or not written at all.
  bool pipe_colours;
  // The name and place cells, their colour code included.
  size_t text_cell;
  // The uploads label of 10 to 99 uploads.
  const char* uploads_tens;
  // The empty lines: after the last caller row, before the statistics
  // line, after the mail lines.
  bool line_end_after_rows;
  bool line_end_before_stats;
  bool line_end_after_mail;
};

// In the order the run writes them: .ASC, .ANS, .AVT.
extern const BulletinForm kBulletinForms[3];

// Writes the whole body of one bulletin to `out`: reads LASTON.DAT
// records CallerCount down to 0 and, when mail lines are wanted,
// LASTCALL.FD. The run writes it to its file; the check only looks at it.
void WriteBulletin(RunState& run, const BulletinForm& form, BulletinOut& out);
