// The colours the screens use, by their names in the PC text palette, for
// SetColor; a colour of 16 or more blinks.
#pragma once

constexpr int kLightGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kLightBlue = 9;
constexpr int kLightGreen = 10;
constexpr int kLightRed = 12;
constexpr int kYellow = 14;
constexpr int kWhite = 15;
// The blinking mark of a step under way and of a name that is missing.
constexpr int kBlinkingLightRed = 128 + kLightRed;
