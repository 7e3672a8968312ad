// The caller rows, one per caller of the writer's source: the hot loop of a
// run, 32768 rows a bulletin at the most.
#pragma once

#include <cstddef>
#include <string>

#include "bulletin/feed.h"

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

// Writes a row into `out` for each caller the source gives, pulled one at
// a time as the rows are written.
void WriteCallerRows(CallerSource& callers, const RowForm& form, BulletinOut& out);
