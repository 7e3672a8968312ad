// Screen parts shared by the editor's quit screen and the converter.
#include "settings/screens.h"

#include <string>

#include "base/maker.h"
#include "console/console.h"

void DrawToolBanner(std::string_view tool) {
  ClearScreen();
  SetColor(10);
  Write(std::string(kBannerBlocks) + " " + std::string(kTitle) + " ");
  WriteLine(kAuthorshipNotice);
  SetColor(15);
  Write("      Dovizizidudi " + std::string(tool) + " v1.3 ");
  WriteLine(kAuthorshipNotice);
  LineEnd();
  LineEnd();
}

void ShowCredits() {
  SetColor(12);
  WriteLine(kCreditLine);
  WriteLine(kBoardLine);
  LineEnd();
}
