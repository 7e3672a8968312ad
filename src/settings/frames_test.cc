// The editor and the converter on the terminal backend, frame by frame: one
// write a frame, little beyond the cells that changed, and every frame read
// back by the strict terminal as the model it shows.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/converter.h"
#include "settings/editor.h"
#include "testing/frame_meter.h"
#include "testing/support.h"
#include "testing/terminal_emulator.h"

namespace {

constexpr char kSettings[] =
    "DATA\r\nC:\\RG\\MISC\\LOGON1\r\n14\r\n10\r\n11\r\n09\r\n13\r\nNO\r\n11\r\n09\r\n6\r\n"
    "Y\r\nY\r\nY\r\n";

std::vector<FrameCount> Configure(const std::string& keys) {
  WriteFileBytes("RORORIDO.CFG", kSettings);
  mkdir("DATA", 0777);
  WriteFileBytes("DATA/LASTON.DAT", "");
  WriteFileBytes("DATA/HISTORY.DAT", "");
  return MeterFrames([] { ConfigureSettings(); }, keys);
}

void ExpectEveryFrameShowsItsModel(const std::vector<FrameCount>& frames) {
  Emulator term;
  for (size_t i = 0; i < frames.size(); ++i) {
    term.Feed(frames[i].output);
    ExpectTerminalEquals(term, frames[i].model, "frame " + std::to_string(i));
    if (testing::Test::HasFailure()) return;
  }
}

TEST(FramesTest, TheFirstMenuIsOneWrite) {
  ScratchDir dir;
  std::vector<FrameCount> frames = Configure("Q");
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].writes, 1);
  EXPECT_GT(frames[0].bytes, 700u);
  EXPECT_EQ(frames[1].writes, 1) << "the quit screen and the end";
  ExpectEveryFrameShowsItsModel(frames);
}

// The command letter opens the field (one frame), the keys of the edit
// follow, and Enter or Esc saves and draws the next menu pass (one frame).
TEST(FramesTest, AOneFieldEditAndTheNextMenuPassSendLittleMoreThanTheChange) {
  struct Case {
    const char* what;
    std::string keys;
  } cases[] = {
      {"Esc empties a value", "C\x1b"},
      {"Enter keeps a value", "C\r"},
      {"a colour typed anew", "C\b\b12\r"},
      {"a path shortened", "B\b\b\b\b\b\b\b\r"},
      {"a path made longer", "BXYZ\r"},
      {"the data directory", "A\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::vector<FrameCount> frames = Configure(c.keys + "Q");
    ASSERT_EQ(frames.size(), c.keys.size() + 2);
    for (const FrameCount& f : frames) EXPECT_LE(f.writes, 1);
    const FrameCount& field = frames[1];
    const FrameCount& menu = frames[frames.size() - 2];
    EXPECT_LE(field.writes + menu.writes, 2);
    EXPECT_LE(field.bytes + menu.bytes, 3 * (field.minimum + menu.minimum))
        << "the field opened: " << field.bytes << " bytes for a minimum of " << field.minimum
        << "; the next menu: " << menu.bytes << " for " << menu.minimum;
    EXPECT_LT(menu.bytes, 40u) << "the menu is not drawn anew";
    ExpectEveryFrameShowsItsModel(frames);
  }
}

TEST(FramesTest, TypingInAFieldSendsOneByteACharacter) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", std::string(kSettings).substr(0, 60));
  const std::string typed =
      std::string("C:\\RG\\DATA\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").substr(0, 40);
  ASSERT_EQ(typed.size(), 40u);
  std::vector<FrameCount> frames = MeterFrames([] { UpdateSettings(); }, "y" + typed + "\r");
  // The prompt, the field opened, one frame a character, the end.
  ASSERT_EQ(frames.size(), typed.size() + 3);
  for (size_t i = 0; i < typed.size(); ++i) {
    const FrameCount& f = frames[i + 2];
    // The field's colour (15) is set with its first glyph.
    EXPECT_EQ(f.writes, 1) << "character " << i + 1;
    EXPECT_EQ(f.output, (i == 0 ? "\x1b[97m" : "") + typed.substr(i, 1)) << "character " << i + 1;
    EXPECT_EQ(f.minimum, 1u);
  }
  ExpectEveryFrameShowsItsModel(frames);
}

}  // namespace
