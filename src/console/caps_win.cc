// What the Windows console can show: every glyph, in UTF-16, and colours.
// No terminal description and no locale are read.
#include "console/caps.h"

TerminalDescription DescribeTerminal() { return TerminalDescription{}; }

bool LocaleIsUtf8() { return true; }

const Charset* LocaleCharset() { return nullptr; }

std::string ForStandardOutput(std::string_view utf8) { return std::string(utf8); }
