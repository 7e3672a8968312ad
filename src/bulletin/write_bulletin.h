// The bulletin's one layout, written in each of its three forms: .ASC with
// no colour at all, .ANS and .AVT with a frame in the terminal's colour
// language and BBS pipe colour codes ("|" and a colour setting) after it.
#pragma once

#include <cstddef>
#include <string>

#include "bulletin/feed.h"
#include "bulletin/frame.h"
#include "bulletin/records.h"
#include "settings/settings_table.h"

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

// What one bulletin is written from, all of it given: the writer opens and
// reads no file.
struct BulletinInput {
  const Settings* settings;     // the colours and the answers it shows
  const HistoryRecord* today;   // the statistics line's counts
  CallerSource* callers;
  MailSource* mail = nullptr;   // none: no mail lines
};

// Writes the whole body of one bulletin to `out`, pulling its callers as
// it writes their rows and its mail calls as it writes its mail lines. The
// run writes it to its file; the check only looks at it.
void WriteBulletin(const BulletinForm& form, const BulletinInput& in, BulletinOut& out);
