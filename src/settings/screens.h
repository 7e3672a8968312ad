// Screen parts shared by the editor's quit screen and the converter.
#pragma once

#include <string_view>

// Clears the screen and writes the two banner lines, the second naming the
// tool ("Configuration", "Update Program"), then two empty rows.
void DrawToolBanner(std::string_view tool);

// The credit line and the maker's board in colour 12, then an empty row.
void ShowCredits();
