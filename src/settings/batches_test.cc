// The editor and the converter on the terminal backend, batch by batch: one
// write a batch, little beyond the cells that changed, and every batch read
// back by the strict terminal as the model it shows.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/converter.h"
#include "settings/editor.h"
#include "testing/batch_meter.h"
#include "testing/support.h"
#include "testing/terminal_emulator.h"

namespace {

constexpr char kSettings[] =
    "DATA\r\nC:\\RG\\MISC\\LOGON1\r\n14\r\n10\r\n11\r\n09\r\n13\r\nNO\r\n11\r\n09\r\n6\r\n"
    "Y\r\nY\r\nY\r\n";

std::vector<BatchCount> Configure(const std::string& keys) {
  WriteFileBytes("RORORIDO.CFG", kSettings);
  mkdir("DATA", 0777);
  WriteFileBytes("DATA/LASTON.DAT", "");
  WriteFileBytes("DATA/HISTORY.DAT", "");
  return MeterBatches([] { ConfigureSettings(); }, keys);
}

void ExpectEveryBatchShowsItsModel(const std::vector<BatchCount>& batches) {
  Emulator term;
  for (size_t i = 0; i < batches.size(); ++i) {
    term.Feed(batches[i].output);
    ExpectTerminalEquals(term, batches[i].model, "batch " + std::to_string(i));
    if (testing::Test::HasFailure()) return;
  }
}

TEST(BatchesTest, TheFirstMenuIsOneWrite) {
  ScratchDir dir;
  std::vector<BatchCount> batches = Configure("Q");
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].writes, 1);
  EXPECT_GT(batches[0].bytes, 700u);
  EXPECT_EQ(batches[1].writes, 1) << "the quit screen and the end";
  ExpectEveryBatchShowsItsModel(batches);
}

// The command letter opens the field (one batch), the keys of the edit
// follow, and Enter or Esc saves and draws the next menu pass (one batch).
TEST(BatchesTest, AOneFieldEditAndTheNextMenuPassSendLittleMoreThanTheChange) {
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
    std::vector<BatchCount> batches = Configure(c.keys + "Q");
    ASSERT_EQ(batches.size(), c.keys.size() + 2);
    for (const BatchCount& f : batches) EXPECT_LE(f.writes, 1);
    const BatchCount& field = batches[1];
    const BatchCount& menu = batches[batches.size() - 2];
    EXPECT_LE(field.writes + menu.writes, 2);
    EXPECT_LE(field.bytes + menu.bytes, 3 * (field.minimum + menu.minimum))
        << "the field opened: " << field.bytes << " bytes for a minimum of " << field.minimum
        << "; the next menu: " << menu.bytes << " for " << menu.minimum;
    EXPECT_LT(menu.bytes, 40u) << "the menu is not drawn anew";
    ExpectEveryBatchShowsItsModel(batches);
  }
}

TEST(BatchesTest, TypingInAFieldSendsOneByteACharacter) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", std::string(kSettings).substr(0, 60));
  const std::string typed =
      std::string("C:\\RG\\DATA\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").substr(0, 40);
  ASSERT_EQ(typed.size(), 40u);
  std::vector<BatchCount> batches = MeterBatches([] { UpdateSettings(); }, "y" + typed + "\r");
  // The prompt, the field opened, one batch a character, the end.
  ASSERT_EQ(batches.size(), typed.size() + 3);
  for (size_t i = 0; i < typed.size(); ++i) {
    const BatchCount& f = batches[i + 2];
    // The field's colour (15) is set with its first glyph.
    EXPECT_EQ(f.writes, 1) << "character " << i + 1;
    EXPECT_EQ(f.output, (i == 0 ? "\x1b[97m" : "") + typed.substr(i, 1)) << "character " << i + 1;
    EXPECT_EQ(f.minimum, 1u);
  }
  ExpectEveryBatchShowsItsModel(batches);
}

}  // namespace
