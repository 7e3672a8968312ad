// Keys on a real terminal (tmux) that must never cost a setting: Ctrl-J is
// the byte 0A, not Enter; Alt with an arrow, Home or an F-key as PuTTY and
// rxvt send it (ESC and the key's sequence) is one key, not the Esc that
// empties a field; Ctrl-Z types nothing that would end the settings file;
// a locale of ISO-8859-1 gets its letters, both ways.
#include <locale.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/fault_fixture.h"
#include "testing/tmux.h"

namespace {

#define REQUIRE_TMUX() \
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed"

// The program as ./r in a pane's shell over the test BBS, with `settings`.
struct KeysPane {
  ScratchDir dir;
  std::unique_ptr<TmuxSession> tmux;

  bool Start(const std::string& settings) {
    TestBbs().Write();
    WriteFileBytes(kSettingsPath, settings);
    if (symlink(BinaryPath().c_str(), (dir / "r").c_str()) != 0) return false;
    tmux = std::make_unique<TmuxSession>(kTestShell, dir.Path());
    return tmux->Started() && tmux->WaitForText("prompt$");
  }
  void Run(const std::string& line) {
    tmux->SendText(line);
    tmux->SendKeys({"Enter"});
  }
  bool Shows(const std::string& text) {
    std::string screen;
    bool shown = tmux->WaitForText(text, &screen);
    EXPECT_TRUE(shown) << "waiting for " << text << ":\n" << screen;
    return shown;
  }
  // `command` (/C or /U, `env` before it) run until it reads keys and shows
  // `text`.
  bool RunUntil(const std::string& command, const std::string& text) {
    Run(command + "; echo \"exit=$?\"");
    return tmux->WaitForRawMode() && Shows(text);
  }
  // The editor's item opened from the menu.
  bool Open(const char* item) {
    tmux->SendKeys({item});
    return Shows(std::string("Command Selection: ") + item);
  }
};

constexpr char kMenu[] = "Command Selection:\n";
constexpr char kPrompt[] = "Are You Sure? [No]:";

// The test settings in the older twelve lines.
std::vector<std::string> TwelveLines() {
  std::vector<std::string> old = SettingLines(TestSettings());
  old.resize(12);
  return old;
}

// What the converter makes of them with `directory` typed.
std::string Converted(const std::string& directory) {
  std::vector<std::string> lines = TwelveLines();
  lines[0] = directory;
  lines.push_back("Y");
  lines.push_back("Y");
  return SettingsText(lines);
}

// Alt+Up, Alt+Left, Alt+F2, Alt+F1, Alt+Home and Alt+F2 of the Linux
// console, as PuTTY and rxvt send them.
const char* const kAltSequences[] = {
    "\x1b\x1b[A", "\x1b\x1b[D", "\x1b\x1b[12~", "\x1b\x1b[11~", "\x1b\x1b[1~", "\x1b\x1b[[B",
};

TEST(TerminalKeysTest, CtrlJIsTheByte0AAndNotEnter) {
  REQUIRE_TMUX();
  KeysPane pane;
  ASSERT_TRUE(pane.Start(SettingsText(TwelveLines())));
  ASSERT_TRUE(pane.RunUntil("./r /U", kPrompt));
  pane.tmux->SendKeys({"C-j"});
  pane.tmux->SendKeys({"y"});
  ASSERT_TRUE(pane.Shows("DATA Files Path.")) << "Ctrl-J answered the prompt";
  pane.tmux->SendKeys({"A", "C-j", "B", "Enter"});
  ASSERT_TRUE(pane.Shows("exit=0"));
  EXPECT_EQ(ReadFileBytes(kSettingsPath), Converted("A\nB"));
}

// Each Alt sequence in fields B and A, then Enter: the settings as they
// were, byte for byte; one more in B before an X: X lands at the end of
// B's value, and H, which the sequence's last letter would open, stays.
TEST(TerminalKeysTest, AltWithAKeysSequenceEditsNothing) {
  REQUIRE_TMUX();
  const std::string settings = SettingsText(TestSettings());
  KeysPane pane;
  ASSERT_TRUE(pane.Start(settings));
  ASSERT_TRUE(pane.RunUntil("./r /C", kMenu));
  for (const char* item : {"b", "a"}) {
    for (const char* sequence : kAltSequences) {
      SCOPED_TRACE(std::string(item) + ", " + (sequence + 1));
      ASSERT_TRUE(pane.Open(item));
      pane.tmux->SendBytes(sequence);
      pane.tmux->SendKeys({"Enter"});
      ASSERT_TRUE(pane.Shows(kMenu));
      ASSERT_EQ(ReadFileBytes(kSettingsPath), settings);
    }
  }
  ASSERT_TRUE(pane.Open("b"));
  pane.tmux->SendBytes("\x1b\x1b[A");
  pane.tmux->SendKeys({"X"});
  pane.tmux->SendKeys({"Enter"});
  ASSERT_TRUE(pane.Shows(kMenu));
  pane.tmux->SendKeys({"q"});
  ASSERT_TRUE(pane.Shows("exit=0"));
  Settings edited = TestSettings();
  edited.BulletinName += "X";
  EXPECT_EQ(ReadFileBytes(kSettingsPath), SettingsText(edited));
}

// The page of RORORIDO.OPT on a real terminal: the menu's keys that send
// a sequence (End, Alt+/, F1, Ctrl+Right) open nothing, "9" opens the page,
// a value typed there is saved with every other line of the file as it
// stood, and Q goes back to the menu.
TEST(TerminalKeysTest, TheOptionsPageOnARealTerminal) {
  REQUIRE_TMUX();
  const std::string settings = SettingsText(TestSettings());
  const std::string kept = "; the sysop's own\r\n\r\nFoo=unknown, kept\r\nMergeRepeats=0\r\n";
  KeysPane pane;
  ASSERT_TRUE(pane.Start(settings));
  WriteFileBytes("RORORIDO.OPT", kept);
  ASSERT_TRUE(pane.RunUntil("./r /C", kMenu));
  const std::string menu = pane.tmux->Capture();
  pane.tmux->SendKeys({"End", "M-/", "F1", "C-Right", "6"});
  pane.tmux->SendKeys({"9"});
  ASSERT_TRUE(pane.Shows("Q. Back To The Menu"));
  std::string page = pane.tmux->Capture(false);
  EXPECT_NE(page.find("A. HideNames    Callers Left Out :\n"), std::string::npos) << page;
  EXPECT_NE(page.find("C. MergeRepeats Minutes, 0 Is Off: 0\n"), std::string::npos) << page;
  pane.tmux->SendKeys({"a"});
  ASSERT_TRUE(pane.Shows("Command Selection: a"));
  pane.tmux->SendText("Sysop");
  pane.tmux->SendKeys({"Enter"});
  ASSERT_TRUE(pane.Shows("A. HideNames    Callers Left Out : Sysop\n"));
  // The row shows the typed value before Enter is taken: wait for the save.
  const std::string saved = kept + "HideNames=Sysop\r\n";
  pane.tmux->WaitFor([&](const std::string&) { return ReadFileBytes("RORORIDO.OPT") == saved; });
  EXPECT_EQ(ReadFileBytes("RORORIDO.OPT"), saved);
  pane.tmux->SendKeys({"q"});
  std::string shown;
  EXPECT_TRUE(pane.tmux->WaitFor([&](const std::string& s) { return s == menu; }, &shown))
      << "the menu as it was:\n" << shown;
  pane.tmux->SendKeys({"q"});
  ASSERT_TRUE(pane.Shows("exit=0"));
  EXPECT_EQ(ReadFileBytes(kSettingsPath), settings);
}

// In /U: at the prompt nothing answers it; in the directory field nothing
// ends it or empties it.
TEST(TerminalKeysTest, AltWithAKeysSequenceNeitherAnswersNorEndsTheConverter) {
  REQUIRE_TMUX();
  KeysPane pane;
  ASSERT_TRUE(pane.Start(SettingsText(TwelveLines())));
  ASSERT_TRUE(pane.RunUntil("./r /U", kPrompt));
  for (const char* sequence : kAltSequences) pane.tmux->SendBytes(sequence);
  pane.tmux->SendKeys({"y"});
  ASSERT_TRUE(pane.Shows("DATA Files Path."));
  pane.tmux->SendText("C:\\BBS");
  for (const char* sequence : kAltSequences) pane.tmux->SendBytes(sequence);
  pane.tmux->SendKeys({"Enter"});
  ASSERT_TRUE(pane.Shows("exit=0"));
  EXPECT_EQ(ReadFileBytes(kSettingsPath), Converted("C:\\BBS"));
}

// Ctrl-Z, a Linux sysop's reflex, would type 1A, which ends the file for
// every reader: settings C to N would read as empty, and every later run
// would fail.
TEST(TerminalKeysTest, CtrlZInAFieldLeavesTheSettingsWhole) {
  REQUIRE_TMUX();
  const std::string settings = SettingsText(TestSettings());
  KeysPane pane;
  ASSERT_TRUE(pane.Start(settings));
  ASSERT_TRUE(pane.RunUntil("./r /C", kMenu));
  ASSERT_TRUE(pane.Open("b"));
  pane.tmux->SendKeys({"C-z", "Enter"});
  ASSERT_TRUE(pane.Shows(kMenu));
  pane.tmux->SendKeys({"q"});
  ASSERT_TRUE(pane.Shows("exit=0"));
  EXPECT_EQ(ReadFileBytes(kSettingsPath), settings);
  pane.Run("./r >/dev/null; echo \"run=$?\"");
  ASSERT_TRUE(pane.Shows("run=0"));
}

// The test's own locale of ISO-8859-1 (.ci/run generates it with
// locale-gen): é of a value goes out as the byte E9, and a typed E9 is
// stored as code page 437's é, 82.
TEST(TerminalKeysTest, ALatin1TerminalGetsAndTypesItsLetters) {
  REQUIRE_TMUX();
  locale_t latin1 = newlocale(LC_CTYPE_MASK, "en_US.ISO-8859-1", nullptr);
  if (!latin1) GTEST_SKIP() << "no locale en_US.ISO-8859-1 here (locale-gen makes it; .ci/run does)";
  freelocale(latin1);
  Settings s = TestSettings();
  s.MailerDir = "Caf\x82";
  KeysPane pane;
  ASSERT_TRUE(pane.Start(SettingsText(s)));
  std::string record = pane.dir / "pane.out";
  pane.tmux->RecordOutput(record);
  ASSERT_TRUE(pane.RunUntil("LC_ALL=en_US.ISO-8859-1 ./r /C", kMenu));
  ASSERT_TRUE(pane.Open("h"));
  pane.tmux->SendBytes("\xE9");
  pane.tmux->SendKeys({"Enter"});
  ASSERT_TRUE(pane.Shows(kMenu));
  pane.tmux->SendKeys({"q"});
  ASSERT_TRUE(pane.Shows("exit=0"));
  std::string out = ReadFileBytes(record);
  EXPECT_NE(out.find("Caf\xE9"), std::string::npos) << "é as ISO-8859-1's E9";
  EXPECT_EQ(out.find("Caf\xC3\xA9"), std::string::npos) << "é as UTF-8";
  s.MailerDir = "Caf\x82\x82";
  EXPECT_EQ(ReadFileBytes(kSettingsPath), SettingsText(s));
}

}  // namespace
