// The caller rows, one per LASTON.DAT record from CallerCount down to 0 in
// the early layout, one per newest caller in the 1.20 layout: the hot loop
// of a run, 32768 rows a bulletin at the most.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/files.h"

struct RunState;

// What differs between the forms' rows: the colour code before each cell,
// "" or "|" and its setting, and the width of the name and place cells,
// their code included.
struct RowForm {
  std::string new_mark;  // "   *    " after its colour code
  std::string number;
  std::string time;
  std::string name;
  std::string city;
  std::string speed;
  size_t text_cell = 22;
};

// Where a bulletin's bytes go: its file, as the run writes them (gathered
// there, never in memory), or a text in memory, which the check renders.
// Exactly one is set.
struct BulletinOut {
  TextFile* file = nullptr;
  std::string* text = nullptr;
};

inline void Put(BulletinOut& out, std::string_view bytes) {
  if (out.file) out.file->Write(bytes);
  else out.text->append(bytes);
}

// Writes a row into `out` for each caller: records CallerCount down to 0,
// read anew, in the early layout; the run's newest callers in the 1.20
// layout.
void WriteCallerRows(RunState& run, const RowForm& form, BulletinOut& out);
