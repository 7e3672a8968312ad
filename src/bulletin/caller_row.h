// The caller rows, one per LASTON.DAT record from CallerCount down to 0:
// the hot loop of a run, 32768 rows a bulletin at the most.
#pragma once

#include <cstddef>
#include <string>

#include "shell/files.h"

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

// Reads records CallerCount down to 0 and appends a row to `out` for each
// one that is not invisible.
void WriteCallerRows(RunState& run, const RowForm& form, std::string& out);
