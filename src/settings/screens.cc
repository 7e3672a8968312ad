// Screen parts that the commands' screens share.
#include "settings/screens.h"

#include <string>

#include "base/maker.h"
#include "console/colours.h"
#include "console/console.h"

void DrawToolBanner(std::string_view tool) {
  ClearScreen();
  SetColor(kLightGreen);
  Write(std::string(kBannerBlocks) + " " + std::string(kTitle) + " ");
  WriteLine(kAuthorshipNotice);
  SetColor(kWhite);
  Write("      Dovizizidudi " + std::string(tool) + " v1.3 ");
  WriteLine(kAuthorshipNotice);
  LineEnd();
  LineEnd();
}

void ShowCredits() {
  SetColor(kLightRed);
  WriteLine(kCreditLine);
  WriteLine(kBoardLine);
  LineEnd();
}

void ShowUnderWay(const ProgressRow& row) {
  SetColor(kBlinkingLightRed);
  Write("\xFE");
  SetColor(row.colour);
  Write(" " + row.label);
}

void ShowDone(const ProgressRow& row, const std::function<void()>& last) {
  MoveCursor(1, row.y);
  SetColor(row.done_mark);
  Write("\xFE ");
  SetColor(row.colour);
  Write(row.label);
  SetColor(kLightRed);
  if (last) last();
  Write("Done.");
  LineEnd();
}

void ShowNotThere(std::string_view lead, std::string_view name) {
  ClearScreen();
  Beep();
  SetColor(kLightGrey);
  Write(lead);
  SetColor(kBlinkingLightRed);
  Write(name);
  Beep();
  Wait(5000);
  LineEnd();
}
