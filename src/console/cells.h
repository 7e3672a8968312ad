// The pieces of the terminal renderer (console/render.h): cursor moves,
// colours and cells, and the cells that differ drawn row by row. Pure.
#pragma once

#include <cstddef>
#include <string>

#include "console/render.h"

// CSI n final, and the cursor position CSI y ; x H in its shortest form.
std::string Csi(int n, char final);
std::string CursorPosition(int x, int y);

// The shortest move from the view's cursor to (x, y): empty when it is
// there, absolute when the cursor is not known.
std::string MoveTo(const TerminalView& view, int x, int y);
// The shortest move from (from_x, from_y), or from nowhere when not `known`.
std::string MoveFrom(bool known, int from_x, int from_y, int x, int y);
void PlaceCursor(TerminalView& view, int x, int y);

// A shown cell whose content is not known (erased without the background,
// or drawn from a cursor that may have been moved): it is always redrawn.
constexpr uint8_t kUnknownAttr = 0x70;
void ForgetCell(TerminalView& view, int x, int y);

// Whether the terminal must change for cell `a` to show as `b`: a blank's
// colour cannot be seen, and 00 and FF show as blanks.
bool SameOnTerminal(const Cell& a, const Cell& b);
// One cell at the terminal's cursor; `attr` is the terminal's colour before
// and after. A blank keeps whatever colour is set.
void PutCell(const TerminalCaps& caps, int& attr, std::string& out, const Cell& cell);
// Whether an erase leaves cells the terminal shows as the model's blanks.
bool ErasesPaint(const TerminalView& view);

// Every cell of `screen` that the terminal does not show yet, row by row,
// with an erase to the end of a row where that is shorter. The cursor is
// left where the last cell put it.
void DrawDifferences(TerminalView& view, std::string& out, const Screen& screen);
// Rows 1-25 moved up `rows` (less than 25) by line feeds at the bottom row.
void ScrollShown(TerminalView& view, std::string& out, int rows);
