// Ctrl-J on a real terminal (tmux): the byte 0A, not Enter. At the
// converter's prompt it is not the No that Enter is, and in the directory
// field it is typed like any other byte.
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/fault_fixture.h"
#include "testing/tmux.h"

namespace {

TEST(TerminalKeysTest, CtrlJIsTheByte0AAndNotEnter) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  std::vector<std::string> old = SettingLines(TestSettings());
  old.resize(12);
  WriteFileBytes(kSettingsPath, SettingsText(old));
  ASSERT_EQ(symlink(BinaryPath().c_str(), (dir / "r").c_str()), 0);
  TmuxSession tmux(kTestShell, dir.Path());
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitForText("prompt$"));
  tmux.SendText("./r /U; echo \"exit=$?\"");
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForRawMode());
  std::string screen;
  ASSERT_TRUE(tmux.WaitForText("Are You Sure? [No]:", &screen)) << screen;
  tmux.SendKeys({"C-j"});
  tmux.SendKeys({"y"});
  ASSERT_TRUE(tmux.WaitForText("DATA Files Path.", &screen)) << "Ctrl-J answered the prompt:\n"
                                                               << screen;
  tmux.SendKeys({"A", "C-j", "B", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("exit=0", &screen)) << screen;
  std::vector<std::string> converted = old;
  converted[0] = "A\nB";
  converted.push_back("Y");
  converted.push_back("Y");
  EXPECT_EQ(ReadFileBytes(kSettingsPath), SettingsText(converted));
}

}  // namespace
