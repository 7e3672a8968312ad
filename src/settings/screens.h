// Screen parts that the commands' screens share: the tool banner and the
// credits of the editor's quit screen and the converter, the progress row
// of the run and the editor, and the screen of a file that is not there.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Clears the screen and writes the two banner lines, the second naming the
// tool ("Configuration", "Update Program"), then two empty rows.
void DrawToolBanner(std::string_view tool);

// The credit line and the maker's board in light red, then an empty row.
void ShowCredits();

// A row that shows a step under way with a blinking mark, and shows it done
// when drawn again with a steady mark and "Done.".
struct ProgressRow {
  int y;              // where it is drawn again, however long the label
  std::string label;  // after the mark and a blank: "Writing LOGON1.ANS : "
  int colour;         // of the label
  int done_mark;      // the steady mark's colour
};

// At the cursor, without a line end.
void ShowUnderWay(const ProgressRow& row);
// `last`, when given, runs once the row is drawn again and before "Done."
// shows (a bulletin is committed there); then the line ends.
void ShowDone(const ProgressRow& row, const std::function<void()>& last = nullptr);

// On a clear screen after a beep: `lead` in light grey, `name` blinking
// light red, a second beep and five seconds for it to be read; then the
// line ends.
void ShowNotThere(std::string_view lead, std::string_view name);
