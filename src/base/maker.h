// The program's fixed names and titles, and the maker's own lines on the
// banners and sign-off screens.
#pragma once

#include <string_view>

// The settings file, always in the current directory.
constexpr std::string_view kSettingsFileName = "RORORIDO.CFG";
// The sysop's own choices beside it, which no DOS-era tool knows.
constexpr std::string_view kOptionsFileName = "RORORIDO.OPT";

// The BBS's files: the first two in the data directory, the last in the
// mail front end's.
constexpr std::string_view kLastOnFileName = "LASTON.DAT";
constexpr std::string_view kHistoryFileName = "HISTORY.DAT";
constexpr std::string_view kLastCallFileName = "LASTCALL.FD";

// The title of the banners, the menu and the plain and ANSI frames.
constexpr std::string_view kTitle = "Dovizizidudi v1.3";
// The five shaded blocks that open every banner line.
constexpr std::string_view kBannerBlocks = "\xB0\xB1\xB2\xB1\xB0";

// Follows "Dovizizidudi v1.3 " and its longer forms on every banner; short
// enough for the longest of them to fit in 80 columns.
constexpr std::string_view kAuthorshipNotice = "by the Visitorlist team";
// The credit line of the quit and update screens.
constexpr std::string_view kCreditLine = "Written by the Visitorlist team.";
// The maker's bulletin board: name, telephone number and modem speed.
constexpr std::string_view kBoardLine = "Visitorlist Support BBS  (555) 010-1993  33.6k";
