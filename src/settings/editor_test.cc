// The settings editor: the default file and its screen, the menu, every
// item, the data directory check, the quit screen, and failed saves and
// Break leaving the file as the last save wrote it.
#include "settings/editor.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>

#include <gtest/gtest.h>

#include "base/maker.h"
#include "console/console.h"
#include "console/keys.h"
#include "settings/options_file.h"
#include "testing/host_fault.h"
#include "testing/support.h"

namespace {

// Key bytes from a literal, embedded zeros (extended keys) included.
template <size_t N>
std::string Keys(const char (&bytes)[N]) {
  // N counts the literal's closing zero, so N - 1 drops that one and keeps the zeros inside:
  // "9\0\x51" has N = 4 and gives three bytes. A plain std::string(bytes) would stop at the first
  // zero.
  return std::string(bytes, N - 1);
}

// One value for each item in file order, so index 0 is item A and index 13 is item N. Tests copy
// the list and change an entry by index, such as 2 for C or 7 for H.
const std::vector<std::string> kDefaults = {
    "C:\\RG\\DATA", "C:\\RG\\MISC\\LOGON1", "14", "10", "11", "09", "13",
    "NO",           "11",                   "09", "6",  "Y",  "Y",  "Y"};

// The last line gets its CR LF too, and an empty value still gives a bare CR LF, so a setting that
// was emptied keeps its place in the file.
std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// What a Wait or Tone showed: the screen at that moment.
struct Event {
  int wait_ms = 0;  // 0 for a bell
  // Held by value: the editor goes on drawing over the console's screen, and the tests look at
  // each moment after the run has ended.
  Screen screen;
};

// Stands in for the display: it draws nothing and returns from Sleep at once, so the waits cost no
// time and are only noted. It does not own the vector, which must outlive the calls made here.
class RecordingOutput : public ConsoleOutput {
 public:
  explicit RecordingOutput(std::vector<Event>* events) : events_(events) {}
  void Show(const Screen&, const ConsoleChange&) override {}
  void Bell() override { events_->push_back({0, ConsoleScreen()}); }
  void Sleep(int ms) override { events_->push_back({ms, ConsoleScreen()}); }
  void Finish(const Screen&, std::string_view) override {}

 private:
  std::vector<Event>* events_;
};

// Runs the editor over a fixed string of keys. ConfigureSettings never returns, so RunCommand
// hands back how it ended; running out of keys counts as Break. With `events`, the recording
// output replaces the one just set up, along with a fresh script of the same keys.
Ending Configure(const std::string& keys, std::vector<Event>* events = nullptr) {
  UseTestConsole(keys);
  if (events) ConsoleSetBackends(std::make_unique<RecordingOutput>(events), MakeScriptedInput(keys));
  return RunCommand([] { ConfigureSettings(); });
}

// Takes x and y counted from 1, as MoveCursor does, while the cells are stored by row and then
// column from 0.
uint8_t Attr(const Screen& screen, int x, int y) { return screen.cells[y - 1][x - 1].attr; }
uint8_t Attr(int x, int y) { return Attr(ConsoleScreen(), x, y); }

std::string Cfg() { return ReadFileBytes("RORORIDO.CFG"); }

// One space follows the blocks here, where the menu's own banner has two. The rows are compared
// trimmed, so trailing spaces are left out.
const std::string kQuitScreen = std::string("\xB0\xB1\xB2\xB1\xB0 Dovizizidudi v1.3 ") +
                                std::string(kAuthorshipNotice) + "\n" +
                                "      Dovizizidudi Configuration v1.3 " +
                                std::string(kAuthorshipNotice) + "\n\n\n" +
                                "\xFE Writing RORORIDO.CFG\n\xFE Done!\n\n\n" +
                                std::string(kCreditLine) + "\n" + std::string(kBoardLine) + "\n";

// The defaults are saved before the first wait and the menu comes after the second, so the two
// screens can only be seen through the recorded events; by the end the quit screen has replaced
// them.
TEST(EditorTest, NoFileCreatesTheDefaultFileWithItsScreen) {
  ScratchDir dir;
  std::vector<Event> events;
  Ending end = Configure("q", &events);
  EXPECT_EQ(end.kind, Ending::kEnd);
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(Cfg(), Lines(kDefaults));
  // The fourteen values hold 47 characters, and fourteen CR LF pairs add 28.
  EXPECT_EQ(Cfg().size(), 75u);

  // One wait while the row is under way and one after it is done. The quit screen adds no wait or
  // bell.
  ASSERT_EQ(events.size(), 2u);
  const Screen& first = events[0].screen;
  EXPECT_EQ(events[0].wait_ms, 1000);
  EXPECT_EQ(TrimmedRow(first, 1), "Creating new configuration file ...");
  EXPECT_EQ(Attr(first, 1, 1), 10);
  EXPECT_EQ(TrimmedRow(first, 2), "");
  EXPECT_EQ(ScreenRow(first, 3).substr(0, 25), "\xFE Creating VISLIST.CFG : ");
  // The mark blinks light red while the work is under way and turns yellow when done; the label
  // beside it is yellow already.
  EXPECT_EQ(Attr(first, 1, 3), 12 | kBlink);
  EXPECT_EQ(Attr(first, 2, 3), 14);
  // The mark, a space and the 23 characters of the label fill 25 columns, so the cursor waits at
  // 26, where "Done." then appears.
  EXPECT_EQ(first.x, 26);

  const Screen& second = events[1].screen;
  EXPECT_EQ(events[1].wait_ms, 1000);
  EXPECT_EQ(TrimmedRow(second, 3), "\xFE Creating VISLIST.CFG : Done.");
  EXPECT_EQ(Attr(second, 1, 3), 14);
  EXPECT_EQ(Attr(second, 26, 3), 12);
  EXPECT_EQ(second.y, 4);

  EXPECT_EQ(TrimmedRows(), kQuitScreen);
}

TEST(EditorTest, MenuShowsTheFileInItsColours) {
  ScratchDir dir;
  std::vector<std::string> values = kDefaults;
  // A value unlike the default shows that the menu prints what the file holds.
  values[7] = "Z:\\MAIL";
  WriteFileBytes("RORORIDO.CFG", Lines(values));
  Ending end = Configure("");  // Break at the command prompt
  EXPECT_EQ(end.kind, Ending::kBreak);

  const char* labels[] = {
      "A. DATA File Directory [No '\\']  : ", "B. Filename of display [No .EXT] : ",
      "C. Caller Number                 : ", "D. Time Logged On                : ",
      "E. Caller Name                   : ", "F. Call From                     : ",
      "G. Baud Rate                     : ", "H. FD Main Directory   [No '\\']  : ",
      "I. Echo System To                : ", "J. Echo System From              : ",
      "K. Number Of Callers To Display  : ", "L. Pause After Displaying File   : ",
      "M. Allow Caller To Abort Display : ", "N. Display Today's Stats Line    : ",
  };
  std::string expected = std::string("\xB0\xB1\xB2\xB1\xB0  Dovizizidudi v1.3 ") +
                         std::string(kAuthorshipNotice) + "\n\n\n";
  for (int i = 0; i < 14; ++i) expected += labels[i] + values[i] + "\n";
  expected += "\nColor Code #'s:  01 02 03 04 05 06 07 08 09 10 11 12 13 14 15\n\n";
  expected += "Q. Quit\n\nCommand Selection: ^C\n";
  EXPECT_EQ(TrimmedRows(), expected);

  for (int x = 1; x <= 48; ++x) EXPECT_EQ(Attr(x, 1), 10) << x;
  // Fourteen items from row 4 end on row 17. Labels are 35 columns wide, so values start at 36,
  // the column where the field editor opens as well.
  for (int y = 4; y <= 17; ++y) {
    for (int x = 1; x <= 35; ++x) ASSERT_EQ(Attr(x, y), 14) << x << "," << y;
    for (int x = 36; x < 36 + static_cast<int>(values[y - 4].size()); ++x)
      ASSERT_EQ(Attr(x, y), 12) << x << "," << y;
  }
  for (int x = 1; x <= 17; ++x) EXPECT_EQ(Attr(x, 19), 7) << x;
  // The legend's text takes 17 columns and each number three, its trailing space included: 10
  // stands in columns 45 to 47, all in colour 10.
  for (int n = 1; n <= 15; ++n)
    for (int x = 18 + 3 * (n - 1); x < 21 + 3 * (n - 1); ++x) EXPECT_EQ(Attr(x, 19), n) << x;
  for (int x = 1; x <= 7; ++x) EXPECT_EQ(Attr(x, 21), 14) << x;
  for (int x = 1; x <= 19; ++x) EXPECT_EQ(Attr(x, 23), 7) << x;
}

// O is the first letter past the last item, N, and z becomes Z when its case bit is cleared.
// Enter, Esc and the zero byte match nothing either, so the loop in ReadCommand reads on until the
// input ends in Break.
TEST(EditorTest, BytesThatSelectNothingAreIgnored) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
  Ending end = Configure(Keys("1Oz\r\x1B ~\0"));
  EXPECT_EQ(end.kind, Ending::kBreak);
  // No ignored byte is echoed: the Break mark stands right after the prompt.
  EXPECT_EQ(TrimmedRow(23), "Command Selection: ^C");
  EXPECT_EQ(Cfg(), Lines(kDefaults));
}

TEST(EditorTest, AcceptedKeyIsEchoedAndTheFieldOpensAtColumn36) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
  Ending end = Configure("c");  // Break inside the field
  EXPECT_EQ(end.kind, Ending::kBreak);
  EXPECT_EQ(TrimmedRow(23), "Command Selection: c");
  EXPECT_EQ(Attr(20, 23), 12);
  EXPECT_EQ(TrimmedRow(6), "C. Caller Number                 : 14^C");
  EXPECT_EQ(Attr(36, 6), 12);
  // Break ends the run inside EditField, before WriteSettings is reached.
  EXPECT_EQ(Cfg(), Lines(kDefaults));
}

// K starts on row 14 with 45 columns left for its value, so 55 of the 100 characters go on to row
// 15 and push L and the prompt one row down. The field position is worked out from the item's line
// alone, so it does not follow.
TEST(EditorTest, LongValuePushesRowsDownButFieldsOpenOnFixedRows) {
  ScratchDir dir;
  std::vector<std::string> values = kDefaults;
  values[10] = std::string(100, 'd');  // K runs on into row 15
  WriteFileBytes("RORORIDO.CFG", Lines(values));
  Ending end = Configure("L");
  EXPECT_EQ(end.kind, Ending::kBreak);
  EXPECT_EQ(TrimmedRow(16).substr(0, 2), "L.");
  EXPECT_EQ(TrimmedRow(24), "Command Selection: L");
  // Item L opens on row 15 all the same; the rest of the row was cleared
  // first.
  EXPECT_EQ(TrimmedRow(15), std::string(35, 'd') + "Y^C") << TrimmedRows();
}

// Upper and lower case letters take turns, so both are tried as commands. Comparing the whole file
// shows that the other thirteen values survive each save.
TEST(EditorTest, EachItemIsEditedAndSaved) {
  struct Case {
    char key;
    std::string typed;
  };
  const Case cases[] = {
      {'A', "DATA"}, {'b', "MISC\\BULL"}, {'C', "01"}, {'d', "02"}, {'E', "03"},
      {'f', "04"},   {'G', "05"},         {'h', "C:\\FD"}, {'I', "06"}, {'j', "07"},
      {'K', "12"},   {'l', "N"},          {'M', "N"},  {'n', "N"},
  };
  for (int i = 0; i < 14; ++i) {
    ScratchDir dir;
    // Item A checks the directory before saving. Without both files under DATA its run would end
    // on the missing-file screen, with nothing written.
    mkdir("DATA", 0777);
    WriteFileBytes("DATA/LASTON.DAT", "");
    WriteFileBytes("DATA/HISTORY.DAT", "");
    WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
    const Case& c = cases[i];
    // The field opens holding the old value, so one backspace for each of its characters empties
    // it first. For C the script is "C", two backspaces, "01", Enter, "q".
    std::string keys = std::string(1, c.key) + std::string(kDefaults[i].size(), '\b') + c.typed +
                       "\r" + "q";
    Ending end = Configure(keys);
    EXPECT_EQ(end.kind, Ending::kEnd) << c.key;
    std::vector<std::string> expected = kDefaults;
    expected[i] = c.typed;
    EXPECT_EQ(Cfg(), Lines(expected)) << c.key;
  }
}

// The leading zero of an extended key selects nothing and is skipped; the second byte is then
// taken as a letter. So Left opens item K, whose 6 becomes 9, Right opens M, and PgDn quits.
TEST(EditorTest, ExtendedKeysCountAsTheirScanCodes) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
  // Left is "K", Right is "M", PgDn is "Q".
  Ending end = Configure(Keys("\0\x4B\b9\r\0\x4D\bN\r\0\x51"));
  EXPECT_EQ(end.kind, Ending::kEnd);
  std::vector<std::string> expected = kDefaults;
  expected[10] = "9";
  expected[12] = "N";
  EXPECT_EQ(Cfg(), Lines(expected));
  EXPECT_EQ(TrimmedRows(), kQuitScreen);
}

// The menu saves whatever the field holds, without looking at what EditField returns, so Esc
// writes an empty H. Enter drops B's trailing spaces, and the save leaves out the two lines past
// the fourteenth.
TEST(EditorTest, EscSavesEmptyAndEnterSavesTrimmedFourteenLines) {
  ScratchDir dir;
  std::vector<std::string> values = kDefaults;
  values[1] = "C:\\X   ";
  values.push_back("extra");
  values.push_back("lines");
  WriteFileBytes("RORORIDO.CFG", Lines(values));
  // The literal is split because a hex escape takes in every hex digit that follows: joined, the b
  // would become part of the escape.
  Ending end = Configure("h\x1B" "b\rQ");
  EXPECT_EQ(end.kind, Ending::kEnd);
  std::vector<std::string> expected = kDefaults;
  expected[1] = "C:\\X";
  expected[7] = "";
  EXPECT_EQ(Cfg(), Lines(expected));
}

// Q goes to the quit screen without a call of WriteSettings, so a file of two lines with mixed
// line ends stays the same byte for byte.
TEST(EditorTest, QuitAtOnceLeavesTheFileAsItWas) {
  ScratchDir dir;
  const std::string odd = "only\r\ntwo lines\n";
  WriteFileBytes("RORORIDO.CFG", odd);
  Ending end = Configure("Q");
  EXPECT_EQ(end.kind, Ending::kEnd);
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(Cfg(), odd);
  EXPECT_EQ(TrimmedRows(), kQuitScreen);
  EXPECT_EQ(Attr(1, 5), 14);
  EXPECT_EQ(Attr(1, 9), 12);
  EXPECT_EQ(ConsoleScreen().attr, 12);
}

TEST(EditorTest, DataDirectoryWithoutTheBbsFilesEndsOnTheMissingFileScreen) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // made under DATA
    std::string typed;
    std::string shown;
  };
  const Case cases[] = {
      {"no such directory", {}, "NODIR", "NODIR"},
      {"LASTON.DAT only", {"LASTON.DAT"}, "DATA", "DATA"},
      {"HISTORY.DAT only", {"HISTORY.DAT"}, "DATA", "DATA"},
      {"empty (Esc): looks in the root", {}, "\x1B", ""},
  };
  for (const Case& c : cases) {
    // An empty directory makes the check look in the root of the host itself. Where LASTON.DAT is
    // found there, the outcome would depend on the host, so the case is left out.
    if (c.typed == "\x1B" && PathExists("/LASTON.DAT")) continue;
    ScratchDir dir;
    mkdir("DATA", 0777);
    for (const std::string& f : c.files) WriteFileBytes("DATA/" + f, "");
    WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
    std::vector<Event> events;
    // Ten backspaces remove the default "C:\RG\DATA". Esc closes the field by itself and needs no
    // Enter. The final x is the key the missing-file screen waits for; without it the run would
    // end in Break.
    std::string keys = "a" + std::string(10, '\b') + c.typed + (c.typed == "\x1B" ? "" : "\r") + "x";
    Ending end = Configure(keys, &events);
    EXPECT_EQ(end.kind, Ending::kEnd) << c.name;
    EXPECT_EQ(end.code, 0) << c.name;
    // The directory is checked before the save, so a refused value never reaches the file.
    EXPECT_EQ(Cfg(), Lines(kDefaults)) << c.name;

    const std::string message = c.shown.empty() ? "Error Does Not Exist:" : "Error Does Not Exist: " + c.shown;
    EXPECT_EQ(TrimmedRows(), message + "\n[\xFE Hit Enter \xFE]\n") << c.name;
    EXPECT_EQ(Attr(1, 1), 7);
    // The message text takes 22 columns, so the name starts at 23.
    for (size_t x = 23; x < 23 + c.shown.size(); ++x) EXPECT_EQ(Attr(x, 1), 12 | kBlink);
    // Bracket, block, the eleven cells of " Hit Enter " with its spaces, block, bracket.
    const uint8_t hint[] = {9, 15, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 9};
    for (int x = 1; x <= 15; ++x) EXPECT_EQ(Attr(x, 2), hint[x - 1]) << x;
    // Light grey is set again before the process ends.
    EXPECT_EQ(ConsoleScreen().attr, 7);

    // A beep, the name, a second beep, then five seconds with the message
    // standing alone.
    ASSERT_EQ(events.size(), 5u) << c.name;
    const int waits[] = {0, 500, 0, 500, 5000};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(events[i].wait_ms, waits[i]) << i;
    EXPECT_EQ(TrimmedRow(events[0].screen, 1), "");
    EXPECT_EQ(TrimmedRow(events[4].screen, 1), message);
    // The hint is written only after the five seconds, just before the key is read.
    EXPECT_EQ(TrimmedRow(events[4].screen, 2), "");
  }
}

TEST(EditorTest, ReadOnlySettingsFileFailsTheSaveWith5) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
  chmod("RORORIDO.CFG", 0444);
  // Enter on an unchanged value still saves the whole file, which is enough to meet the read-only
  // mode.
  Ending end = Configure("C\r");
  EXPECT_EQ(end.kind, Ending::kRunError);
  EXPECT_EQ(end.code, 5);
  EXPECT_EQ(Cfg(), Lines(kDefaults));
  // A failed save must leave no second file behind, so the whole directory is compared.
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"RORORIDO.CFG"});
}

// Defaults only for a file that is not there: a probe that fails for
// another reason (the look at the name, an I/O error) ends the editor with
// that error before anything is written.
TEST(EditorTest, AFailingProbeWritesNoDefaults) {
  ScratchDir dir;
  HostFault fault;
  fault.FailNth(HostCall::kLstat, 1, EIO);
  Ending end = Configure("q");
  // Guards the test itself: without this, a run that never made the call would not be told apart.
  EXPECT_TRUE(fault.Fired());
  EXPECT_EQ(end.kind, Ending::kRunError);
  EXPECT_EQ(end.code, 162) << end.detail;
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
}

TEST(EditorTest, AnyFailingHostCallOfASaveLeavesTheOldOrTheNewFile) {
  std::vector<std::string> edited = kDefaults;
  edited[2] = "07";
  const std::string typed = "C\b\b07";
  // The host calls before the save (the input ends in the field), and of
  // the whole run: every call from the save on fails in turn.
  auto count = [&](const std::string& keys) {
    // With no failure set, HostFault just counts the calls. The typed keys alone end in Break
    // inside the field, and that count is where the save begins.
    ScratchDir dir;
    WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
    HostFault fault;
    Configure(keys);
    return fault.Count(HostCall::kAny);
  };
  const int before_save = count(typed);
  const int calls = count(typed + "\rq");
  ASSERT_GT(calls, before_save);
  int failed_saves = 0;
  for (int k = before_save + 1; k <= calls; ++k) {
    ScratchDir dir;
    WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
    // Declared outside the block so that the fault is gone before the file and the directory are
    // read below; otherwise those reads could be the ones to fail.
    Ending end;
    {
      HostFault fault;
      fault.FailNth(HostCall::kAny, k, ENOSPC);
      end = Configure(typed + "\rq");
    }
    std::string now = Cfg();
    // Either complete file will do, as a call can fail after the new one is in place; a partial or
    // empty file will not.
    EXPECT_TRUE(now == Lines(kDefaults) || now == Lines(edited)) << "call " << k << ": " << now;
    if (end.kind == Ending::kRunError) {
      EXPECT_EQ(end.code, 101) << "call " << k;
      if (now == Lines(kDefaults)) ++failed_saves;
    }
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"RORORIDO.CFG"}) << "call " << k;
  }
  // Keeps the sweep from passing without a single save having failed with the old file kept.
  EXPECT_GT(failed_saves, 0);
}

// The real binary, keys on standard input.

std::string Opt() { return ReadFileBytes("RORORIDO.OPT"); }

// Each label is padded to 35 columns, so the values line up from column 36 as in the menu.
const std::string kPageLabels[] = {
    "A. HideNames    Callers Left Out : ", "B. HideUserIds  User Ids Left Out: ",
    "C. MergeRepeats Minutes, 0 Is Off: ", "D. SpeedText    From=To;*=To     : ",
    "E. ExportPlace  Yes Or No        : ",
};

// The page of RORORIDO.OPT in the menu's style: the banner, one item a
// row with its value from column 36, and Q back to the menu.
TEST(EditorTest, TheOptionsPageShowsTheFileInTheMenusStyle) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
  // Tries a comment line, a name in lower case with spaces round the "=", a value that is no
  // number and a name the page does not know.
  WriteFileBytes("RORORIDO.OPT", "; mine\r\nhidenames = Sysop;Jon Doe \r\nMergeRepeats=soon\r\nFoo=1\r\n");
  Ending end = Configure("9");  // Break at the page's prompt
  EXPECT_EQ(end.kind, Ending::kBreak);
  // The name is matched whatever its case and its value trimmed; "soon" is shown as it stands.
  // ExportPlace is not in the file, and the page shows "Yes" for it.
  const std::string values[] = {"Sysop;Jon Doe", "", "soon", "", "Yes"};
  std::string expected = std::string("\xB0\xB1\xB2\xB1\xB0  Dovizizidudi v1.3 ") +
                         std::string(kAuthorshipNotice) + "\n\n\n";
  for (int i = 0; i < 5; ++i) {
    // A label with no value ends in a space, which TrimmedRows has dropped from the screen, so the
    // expected row drops it too.
    std::string row = kPageLabels[i] + values[i];
    while (row.back() == ' ') row.pop_back();
    expected += row + "\n";
  }
  // The items end on row 8 and the note is placed on row 19, which leaves ten blank rows between
  // them.
  expected += std::string(10, '\n') + "RORORIDO.OPT: names, numbers and pairs separated by ;\n\n";
  expected += "Q. Back To The Menu\n\nCommand Selection: ^C\n";
  EXPECT_EQ(TrimmedRows(), expected);
  for (int x = 1; x <= 48; ++x) EXPECT_EQ(Attr(x, 1), 10) << x;
  for (int y = 4; y <= 8; ++y) {
    for (int x = 1; x <= 35; ++x) ASSERT_EQ(Attr(x, y), 14) << x << "," << y;
    for (int x = 36; x < 36 + static_cast<int>(values[y - 4].size()); ++x) ASSERT_EQ(Attr(x, y), 12) << x;
  }
  EXPECT_EQ(Attr(1, 19), 7);
  EXPECT_EQ(Attr(1, 21), 14);
  EXPECT_EQ(Attr(1, 23), 7);
}

TEST(EditorTest, EachOptionIsEditedAndSavedKeepingEveryOtherLine) {
  struct Case {
    std::string keys;  // after the page's key
    std::string written;
  };
  const std::string kept = "; the sysop's own\r\n\r\nFoo=kept as it stands\r\nnot an option\r\n";
  // An option already in the file changes on its own line, and a new one is added at the end. The
  // e cases send three backspaces, because the field opens with the "Yes" shown for an absent
  // ExportPlace.
  const Case cases[] = {
      {"aSysop\r", kept + "MergeRepeats=15\r\nHideNames=Sysop\r\n"},
      {"B1;42\r", kept + "MergeRepeats=15\r\nHideUserIds=1;42\r\n"},
      {"c\b\b30\r", kept + "MergeRepeats=30\r\n"},
      {"dLocal=Local;*=Telnt\r", kept + "MergeRepeats=15\r\nSpeedText=Local=Local;*=Telnt\r\n"},
      {"e\b\b\bNo\r", kept + "MergeRepeats=15\r\nExportPlace=No\r\n"},
      // Two edits on one visit, each saved at once.
      {"c\b\b0\rE\b\b\bno\r", kept + "MergeRepeats=0\r\nExportPlace=no\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ScratchDir dir;
    WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
    WriteFileBytes("RORORIDO.OPT", kept + "MergeRepeats=15\r\n");
    // The first q leaves the page, the second quits from the menu.
    Ending end = Configure("9" + c.keys + "qq");
    EXPECT_EQ(end.kind, Ending::kEnd) << end.detail;
    EXPECT_EQ(Opt(), c.written);
    // Coming back from the page skips the menu's own save, so RORORIDO.CFG is not written.
    EXPECT_EQ(Cfg(), Lines(kDefaults));
    EXPECT_EQ(TrimmedRows(), kQuitScreen);
  }
}

// Esc keeps the value, and writes nothing: a file that was not there is not
// made.
TEST(EditorTest, EscOnTheOptionsPageKeepsTheValue) {
  for (bool there : {true, false}) {
    SCOPED_TRACE(there ? "a file" : "no file");
    ScratchDir dir;
    WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
    if (there) WriteFileBytes("RORORIDO.OPT", "HideNames=Sysop\n");
    // The 9 stands in a literal of its own, or it would be read as part of the hex escape. On the
    // page it selects nothing, since EditOptions passes no extra key to ReadCommand.
    Ending end = Configure("9a\b\bxx\x1B" "9");  // Break on the page, drawn anew
    EXPECT_EQ(end.kind, Ending::kBreak);
    EXPECT_EQ(TrimmedRow(4), there ? kPageLabels[0] + "Sysop" : "A. HideNames    Callers Left Out :");
    if (there) EXPECT_EQ(Opt(), "HideNames=Sysop\n");
    else EXPECT_FALSE(PathExists("RORORIDO.OPT"));
  }
}

// Q goes back to the menu, which is as it always is; the menu's Esc still
// empties its own settings.
TEST(EditorTest, QOnTheOptionsPageGoesBackToTheMenu) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
  Ending menu = Configure("");
  // The menu of a run that never opened the page, kept as the measure for the run that did.
  const std::string shown = TrimmedRows();
  ScratchDir again;
  WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
  // PgDn is "Q" on the page as on the menu.
  Ending back = Configure(Keys("9\0\x51"));
  EXPECT_EQ(back.kind, Ending::kBreak);
  EXPECT_EQ(TrimmedRows(), shown);
  // The same Esc that keeps a value on the page still empties item H here, and the empty value is
  // saved.
  Ending esc = Configure("9qh\x1BQ");
  EXPECT_EQ(esc.kind, Ending::kEnd);
  std::vector<std::string> expected = kDefaults;
  expected[7] = "";
  EXPECT_EQ(Cfg(), Lines(expected));
}

// The menu reads an extended key as its two bytes, each on its own: the
// page's key must be a byte that no key sends as its scan code, or some
// key (End is "O", Alt+N "1") would open the page unasked. Every sequence
// the decoder knows, with every modifier, after Esc for Alt too.
TEST(EditorTest, NoKeySendsThePagesKeyAsItsScanCode) {
  std::vector<std::string> sequences;
  const std::vector<std::string> params = {"", "1;2", "1;3", "1;4", "1;5", "1;6", "1;7", "1;8", "2", "3", "5", "8"};
  // Every printable byte is tried as the closing byte, known to the decoder or not, so a key added
  // there later is likely to be swept up as well.
  for (int final = 0x20; final < 0x7F; ++final) {
    const std::string f(1, static_cast<char>(final));
    for (const std::string& p : params) sequences.push_back("\x1B[" + p + f);
    for (int n = 1; n <= 34; ++n)
      for (const std::string& m : {std::string(), std::string(";2"), std::string(";3"), std::string(";5"), std::string(";7")})
        sequences.push_back("\x1B[" + std::to_string(n) + m + f);
    for (const char* m : {"", "2", "3", "5"}) sequences.push_back("\x1BO" + std::string(m) + f);
    sequences.push_back("\x1B[[" + f);
    // The remainder runs through 0 to 39 more than twice over the 95 closing bytes, so each of
    // those numbers is tried before "$".
    sequences.push_back("\x1B[" + std::to_string(final % 40) + "$");
  }
  for (int byte = 0; byte < 0x100; ++byte) sequences.push_back("\x1B" + std::string(1, static_cast<char>(byte)));
  // The count is taken before the loop, which adds to the same list: checked against the growing
  // size, it would put Esc before its own additions without end.
  const size_t plain = sequences.size();
  for (size_t i = 0; i < plain; ++i)
    if (sequences[i].size() > 2) sequences.push_back("\x1B" + sequences[i]);
  for (int byte = 0; byte < 0x100; ++byte) sequences.push_back(std::string(1, static_cast<char>(byte)));
  std::set<uint8_t> codes;
  for (const std::string& sequence : sequences) {
    // A new decoder for each sequence, so that an unfinished one cannot change how the next is
    // read.
    KeyDecoder decoder;
    std::string keys;
    for (char c : sequence) KeyFeed(decoder, static_cast<uint8_t>(c), keys);
    // Settles what is still waiting for more bytes, such as a lone Esc.
    KeyTimeout(decoder, keys);
    // A zero byte announces an extended key and the byte after it is the scan code. The inner step
    // moves past that code, so it is not looked at again as a possible zero.
    for (size_t i = 0; i + 1 < keys.size(); ++i)
      if (keys[i] == '\0') codes.insert(static_cast<uint8_t>(keys[++i]));
  }
  // The sweep reaches the decoder's keys: End, Alt+N, Ctrl+Right, Alt+F10.
  for (uint8_t known : {0x4F, 0x31, 0x74, 0x71}) EXPECT_TRUE(codes.count(known)) << int{known};
  EXPECT_FALSE(codes.count(kOptionsPageKey)) << "a key sends the page's key as its scan code";
}

TEST(EditorBinaryTest, NoFileThenQuit) {
  ScratchDir dir;
  BinaryRun run = RunBinary({.args = {"/C"}, .input = "q"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Cfg(), Lines(kDefaults));
  // The quit screen, as the plain backend writes it at the end.
  EXPECT_EQ(run.out, "░▒▓▒░ Dovizizidudi v1.3 " + std::string(kAuthorshipNotice) + "\n" +
                         "      Dovizizidudi Configuration v1.3 " +
                         std::string(kAuthorshipNotice) + "\n\n\n" +
                         "■ Writing RORORIDO.CFG\n■ Done!\n\n\n" + std::string(kCreditLine) +
                         "\n" + std::string(kBoardLine) + "\n");
}

TEST(EditorBinaryTest, UnreadableSettingsFileIsNotReplacedByTheDefaults) {
  // Only root can start the program as another user.
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to run as nobody";
  ScratchDir dir;
  const std::string mine = Lines({"MY\\DATA", "MY\\BULL"});
  WriteFileBytes("RORORIDO.CFG", mine);
  chmod("RORORIDO.CFG", 0222);  // writable, not readable, by nobody
  BinaryRun run = RunBinary({.args = {"/C"}, .input = "q", .as_nobody = true});
  // 127 is the usual exit code when a program could not be started, which says nothing about the
  // editor.
  if (run.exit_code == 127) GTEST_SKIP() << "the binary is not reachable by nobody here";
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_NE(run.out.find("Runtime error 005 at "), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("RORORIDO.CFG"), std::string::npos) << run.err;
  // The test itself still runs as root, so it can read the file that nobody could not.
  EXPECT_EQ(Cfg(), mine);
}

TEST(EditorBinaryTest, FailedSaveLeavesThePreviousFile) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
  // One edit saved, then a save that outgrows the file-size limit.
  std::string keys = "C\b\b07\rB" + std::string(17, '\b') + std::string(40, 'x') + "\rq";
  // The first save stays at 75 bytes, as "07" is as long as "14". Without B's old 17 characters 58
  // bytes remain, so a new value of more than 22 characters takes the second save past 80.
  BinaryRun run = RunBinary({.args = {"/c"}, .input = keys, .file_size_limit = 80});
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_NE(run.out.find("Runtime error 101 at "), std::string::npos) << run.out;
  std::vector<std::string> expected = kDefaults;
  // The first edit was saved in its own pass, so the failure of the second cannot take it back.
  expected[2] = "07";
  EXPECT_EQ(Cfg(), Lines(expected));
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"RORORIDO.CFG"});
}

TEST(EditorBinaryTest, BreakInAFieldKeepsTheLastSave) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", Lines(kDefaults));
  // The input ends in the middle of the second edit: that is Break.
  BinaryRun run = RunBinary({.args = {"/C"}, .input = "C\b\b07\rD\b\b99"});
  EXPECT_EQ(run.exit_code, 255);
  std::vector<std::string> expected = kDefaults;
  // Item D still has its default: the input ended before Enter, so the pass never came to its
  // save.
  expected[2] = "07";
  EXPECT_EQ(Cfg(), Lines(expected));
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"RORORIDO.CFG"});
  EXPECT_NE(run.out.find("D. Time Logged On                : 9^C"), std::string::npos) << run.out;
}

}  // namespace
