// Tests of the three bulletins, byte for byte, through whole runs over a
// small BBS in a scratch folder.
#include <gtest/gtest.h>

#include "testing/bbs_fixture.h"

namespace {

// Compares complete bulletins with expected bytes that are spelled out here instead of being taken
// from the writers' own tables. A test changes the settings and records in bbs, and Run writes
// that BBS to disk, runs the program's bulletin step in process and reads the three files back.
// Bodies also checks and removes the frames, so that row tests can look at what follows. Tests
// with a case table run the whole cycle once per case, and changes to bbs carry over from one case
// to the next within a test.
std::string Rep(const char* piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}
// The cast is needed because the string constructor takes an unsigned count; n must not be
// negative.
std::string Sp(int n) { return std::string(static_cast<size_t>(n), ' '); }

// A macro instead of a constant, because adjacent string literals join at compile time: ESC "[40m"
// becomes one literal that can stand beside others without a plus sign.
#define ESC "\x1B"

// The frames byte for byte, by display row, every box and head spelled out.
const std::string kPlainFrame =
    "\xDA" + Rep("\xC4", 78) + "\xBF"                                            //
    + "\xB3" + Sp(31) + "Dovizizidudi v1.3" + Sp(30) + "\xB3"                    //
    + "\xC0" + Rep("\xC4", 78) + "\xD9"                                          //
    + "\xDA" + Rep("\xC4", 5) + "\xBF" + "\xDA" + Rep("\xC4", 7) + "\xBF"        //
    + "\xDA" + Rep("\xC4", 8) + "\xBF" + "\xDA" + Rep("\xC4", 22) + "\xBF"       //
    + "\xDA" + Rep("\xC4", 21) + "\xBF" + "\xDA" + Rep("\xC4", 5) + "\xBF"       //
    + "\xB3 New \xB3\xB3   #   \xB3\xB3  Time  \xB3\xB3         Name         \xB3"  //
      "\xB3      Call From      \xB3\xB3 BPS \xB3"                               //
    + "\xC0" + Rep("\xC4", 5) + "\xD9" + "\xC0" + Rep("\xC4", 7) + "\xD9"        //
    + "\xC0" + Rep("\xC4", 8) + "\xD9" + "\xC0" + Rep("\xC4", 22) + "\xD9"       //
    + "\xC0" + Rep("\xC4", 21) + "\xD9" + "\xC0" + Rep("\xC4", 5) + "\xD9";

// Literals that stand side by side join first, and the plus signs then add the repeated runs. The
// widths 5, 7, 8, 22, 21 and 5 are written out again here, so a wrong width in the writer's table
// shows up as a mismatch.
const std::string kAnsiFrame =
    // Row 1: clear, the top edge.
    ESC "[40m" ESC "[2J" ESC "[0;1;47m\xDA" + Rep("\xC4", 78) + ESC "[0;30;47m\xBF"
    // Row 2: the title.
    + ESC "[1;37m\xB3" + Sp(31) + ESC "[0;31;47mDovizizidudi v1.3" + Sp(30) + ESC "[30m\xB3"
    // Row 3: the bottom edge.
    + ESC "[1;37m\xC0" ESC "[0;30;47m" + Rep("\xC4", 78) + "\xD9"
    // Row 4: the tops of the six boxes.
    + "\xDA" + Rep("\xC4", 5) + ESC "[1;37m\xBF" ESC "[0;30;47m"
    + "\xDA" + Rep("\xC4", 7) + ESC "[1;37m\xBF" ESC "[0;30;47m"
    + "\xDA" + Rep("\xC4", 8) + ESC "[1;37m\xBF" ESC "[0;30;47m"
    + "\xDA" + Rep("\xC4", 22) + ESC "[1;37m\xBF" ESC "[0;30;47m"
    + "\xDA" + Rep("\xC4", 21) + ESC "[1;37m\xBF" ESC "[0;30;47m"
    + "\xDA" + Rep("\xC4", 5) + ESC "[1;37m\xBF"
    // Row 5: the heads.
    + ESC "[0;30;47m\xB3 " ESC "[1;33mNew " ESC "[37m\xB3"
    + ESC "[0;30;47m\xB3   " ESC "[1;33m#   " ESC "[37m\xB3"
    + ESC "[0;30;47m\xB3  " ESC "[1;33mTime  " ESC "[37m\xB3"
    + ESC "[0;30;47m\xB3" + Sp(9) + ESC "[1;33mName" + Sp(9) + ESC "[37m\xB3"
    + ESC "[0;30;47m\xB3" + Sp(6) + ESC "[1;33mCall From" + Sp(6) + ESC "[37m\xB3"
    + ESC "[0;30;47m\xB3 " ESC "[1;33mBPS " ESC "[37m\xB3"
    // Row 6: the bottoms of the boxes.
    + ESC "[0;30;47m\xC0" ESC "[1;37m" + Rep("\xC4", 5) + "\xD9"
    + ESC "[0;30;47m\xC0" ESC "[1;37m" + Rep("\xC4", 7) + "\xD9"
    + ESC "[0;30;47m\xC0" ESC "[1;37m" + Rep("\xC4", 8) + "\xD9"
    + ESC "[0;30;47m\xC0" ESC "[1;37m" + Rep("\xC4", 22) + "\xD9"
    + ESC "[0;30;47m\xC0" ESC "[1;37m" + Rep("\xC4", 21) + "\xD9"
    + ESC "[0;30;47m\xC0" ESC "[1;37m" + Rep("\xC4", 5) + "\xD9"
    + ESC "[40m";

// Avatar: {0C} clears, {16}{01}{a} sets attribute a, {19}{c}{n} repeats c
// n times (n as one byte: 4E is 78, 1F is 31).
const std::string kAvatarFrame =
    // Row 1.
    "\x0C" "\x16\x01\x7F" "\xDA" "\x19\xC4\x4E" "\x16\x01\x70" "\xBF"
    // Row 2.
    "\x16\x01\x7F" "\xB3" "\x19 \x1F" "\x16\x01\x74" "Visitorlist v1.3" "\x19 \x1F"
    "\x16\x01\x70" "\xB3"
    // Row 3.
    "\x16\x01\x7F" "\xC0" "\x16\x01\x70" "\x19\xC4\x4E" "\xD9"
    // Row 4: boxes of 5, 7, 8, 22 (16), 21 (15) and 5.
    "\xDA" "\x19\xC4\x05" "\x16\x01\x7F" "\xBF" "\x16\x01\x70"
    "\xDA" "\x19\xC4\x07" "\x16\x01\x7F" "\xBF" "\x16\x01\x70"
    "\xDA" "\x19\xC4\x08" "\x16\x01\x7F" "\xBF" "\x16\x01\x70"
    "\xDA" "\x19\xC4\x16" "\x16\x01\x7F" "\xBF" "\x16\x01\x70"
    "\xDA" "\x19\xC4\x15" "\x16\x01\x7F" "\xBF" "\x16\x01\x70"
    "\xDA" "\x19\xC4\x05" "\x16\x01\x7F" "\xBF"
    // Row 5: runs of 1 to 3 spaces as spaces.
    "\x16\x01\x70" "\xB3 " "\x16\x01\x7E" "New " "\x16\x01\x7F" "\xB3"
    "\x16\x01\x70" "\xB3   " "\x16\x01\x7E" "#   " "\x16\x01\x7F" "\xB3"
    "\x16\x01\x70" "\xB3  " "\x16\x01\x7E" "Time  " "\x16\x01\x7F" "\xB3"
    "\x16\x01\x70" "\xB3" "\x19 \x09" "\x16\x01\x7E" "Name" "\x19 \x09" "\x16\x01\x7F" "\xB3"
    "\x16\x01\x70" "\xB3" "\x19 \x06" "\x16\x01\x7E" "Call From" "\x19 \x06" "\x16\x01\x7F" "\xB3"
    "\x16\x01\x70" "\xB3 " "\x16\x01\x7E" "BPS " "\x16\x01\x7F" "\xB3"
    // Row 6.
    "\x16\x01\x70" "\xC0" "\x16\x01\x7F" "\x19\xC4\x05" "\xD9"
    "\x16\x01\x70" "\xC0" "\x16\x01\x7F" "\x19\xC4\x07" "\xD9"
    "\x16\x01\x70" "\xC0" "\x16\x01\x7F" "\x19\xC4\x08" "\xD9"
    "\x16\x01\x70" "\xC0" "\x16\x01\x7F" "\x19\xC4\x16" "\xD9"
    "\x16\x01\x70" "\xC0" "\x16\x01\x7F" "\x19\xC4\x15" "\xD9"
    "\x16\x01\x70" "\xC0" "\x16\x01\x7F" "\x19\xC4\x05" "\xD9"
    // The end.
    "\x16\x01\x0F" " ";

// googletest creates a new fixture for each test, so every test starts from the default BBS. dir
// is declared before bbs and is therefore constructed first and destroyed last.
class BulletinTest : public ::testing::Test {
 protected:
  // Runs over the BBS and returns the three bulletins; the run must succeed.
  Bulletins Run() {
    // The BBS is written anew on each call, which is what lets a loop change bbs and call Run
    // again.
    bbs.Write();
    Ending e = RunBulletinsInProcess();
    // EXPECT and not ASSERT, since ASSERT can only be used in functions that return void. After a
    // failed run the files are still read, and further mismatches may follow from that one
    // failure.
    EXPECT_EQ(e.kind, Ending::kEnd) << e.detail;
    EXPECT_EQ(e.code, 0) << e.detail;
    return ReadBulletins();
  }
  // What follows the frame in each file (after its line end in the colour
  // files), with the frame itself checked.
  Bulletins Bodies() {
    Bulletins b = Run();
    Bulletins body;
    // The abort code comes before everything else in all three files, so it belongs to the
    // expected prefix when the setting is a "no".
    std::string lead = IsNo(bbs.settings.AllowAbort) ? "@!" : "";
    // Checks the prefix and returns the rest. The min matters for a file shorter than the prefix:
    // substr throws when its start lies beyond the end, whereas this way the failed check is
    // reported and the body is empty.
    auto strip = [&](const std::string& file, const std::string& prefix) {
      EXPECT_EQ(file.substr(0, prefix.size()), prefix);
      return file.substr(std::min(prefix.size(), file.size()));
    };
    // The plain file has "@7" before its frame and no line end after it; the colour files have it
    // the other way round.
    body.asc = strip(b.asc, lead + "@7" + kPlainFrame);
    body.ans = strip(b.ans, lead + kAnsiFrame + "\r\n");
    body.avt = strip(b.avt, lead + kAvatarFrame + "\r\n");
    return body;
  }
  ScratchDir dir;
  TestBbs bbs;
};

TEST_F(BulletinTest, FramesExactBytesAndLengths) {
  // Six rows of 80 bytes leave no room for line ends: a full row of 80 columns carries over to the
  // next by itself. The colour frames are longer or shorter than this because of their codes and
  // repeats.
  EXPECT_EQ(kPlainFrame.size(), 80u * 6);
  EXPECT_EQ(kAnsiFrame.size(), 878u);
  EXPECT_EQ(kAvatarFrame.size(), 305u);
  Bulletins b = Run();
  // The 2 covers "@7". In the two checks below, the 2 covers the line end after the frame.
  EXPECT_EQ(b.asc.substr(0, 2 + kPlainFrame.size()), "@7" + kPlainFrame);
  EXPECT_EQ(b.ans.substr(0, kAnsiFrame.size() + 2), kAnsiFrame + "\r\n");
  EXPECT_EQ(b.avt.substr(0, kAvatarFrame.size() + 2), kAvatarFrame + "\r\n");
}

TEST_F(BulletinTest, DefaultSettingsWholeFiles) {
  Bulletins b = Run();
  // Seven rows with the highest record first, so the latest caller stands at the bottom. The row
  // of number 12 has its digits one column further right than the others, as NumberIndent gives 6
  // spaces to one and two digits alike.
  const std::string asc_rows =
      "   *          5   06:12 pm   Pixel Pirate            Hibbing, MN            300\r\n"
      "            563   07:44 pm   Buck Larrabee           Ashland, WI            16800\r\n"
      "              12   08:05 pm   Sysop                   Local                  Local\r\n"
      "            977   09:31 pm   Ingrid Halvorsen        Two Harbors, MN         9600\r\n"
      "           1042   10:47 pm   The Gray Modem          Superior, WI            2400\r\n"
      "   *       1186   11:20 pm   Ozzie Bramble           Thunder Bay, ON        14400\r\n"
      "           1187   11:52 pm   Marla Quickfoot         Duluth, MN             28800\r\n";
  // Of the two line ends before the statistics, one closes the rows and one belongs to the
  // statistics. The two after them come from the fixed empty line and the one that follows the
  // mail lines, which are absent here.
  EXPECT_EQ(b.asc, "@7" + kPlainFrame + asc_rows +
                       "\r\n"
                       "\r\n"
                       "    Calls:  38  New Users:  3  Posts:  7  U/led: 12  D/led:  9"
                       "  Feedback:  1\r\n"
                       "\r\n"
                       "\r\n"
                       "@9\r\n");
  // Colour codes and values run together: "|145|10" is colour 14, the number 5, then colour 10,
  // and "|1316800" is colour 13 and the speed 16800. Both colour files share these rows.
  const std::string colour_rows =
      "|12   *          |145|10   06:12 pm   |11Pixel Pirate            |09Hibbing, MN            |13300\r\n"
      "            |14563|10   07:44 pm   |11Buck Larrabee           |09Ashland, WI            |1316800\r\n"
      "              |1412|10   08:05 pm   |11Sysop                   |09Local                  |13Local\r\n"
      "            |14977|10   09:31 pm   |11Ingrid Halvorsen        |09Two Harbors, MN         |139600\r\n"
      "           |141042|10   10:47 pm   |11The Gray Modem          |09Superior, WI            |132400\r\n"
      "|12   *       |141186|10   11:20 pm   |11Ozzie Bramble           |09Thunder Bay, ON        |1314400\r\n"
      "           |141187|10   11:52 pm   |11Marla Quickfoot         |09Duluth, MN             |1328800\r\n";
  EXPECT_EQ(b.ans, kAnsiFrame + "\r\n" + colour_rows +
                       "\r\n"
                       "    |12Calls:  |1538  |12New Users:  |153  |12Posts:  |157"
                       "  |12U/led: |1512  |12D/led:  |159  |12Feedback:  |151\r\n"
                       "\r\n"
                       "@9\r\n");
  // Differs from the .ANS text in the frame and in "U/ed:", which appears because 12 uploads have
  // two digits. With 9 or fewer the label would be "U/led:".
  EXPECT_EQ(b.avt, kAvatarFrame + "\r\n" + colour_rows +
                       "\r\n"
                       "    |12Calls:  |1538  |12New Users:  |153  |12Posts:  |157"
                       "  |12U/ed: |1512  |12D/led:  |159  |12Feedback:  |151\r\n"
                       "\r\n"
                       "@9\r\n");
}

// Each case is a whole run with a single caller, so a failure points to one number range, flag
// value or cell width.
TEST_F(BulletinTest, CallerRowsForEveryNumberRangeFlagAndCell) {
  struct Case {
    LastOnRecord caller;
    const char* colour;  // NameColor; the other colours are the defaults
    const char* asc;
    const char* ans;  // the .AVT row is the same
  };
  // The numbers sit on both sides of each limit of NumberIndent: 99 and 100, 999 and 1000, 9999
  // and 10000, 99999 and 100000. The flags 0, 1, 2 and 255 show that only 1 sets the mark. At
  // 100000 the number and its colour code are both gone, but the mark stays.
  const Case cases[] = {
      {{-7, "Neg", "Here", "2400", "01:00 am", 0}, "11",
       "              -7   01:00 am   Neg                     Here                    2400",
       "              |14-7|10   01:00 am   |11Neg                     |09Here                    |132400"},
      {{5, "Five", "Town", "2400", "01:00 am", 1}, "11",
       "   *          5   01:00 am   Five                    Town                    2400",
       "|12   *          |145|10   01:00 am   |11Five                    |09Town                    |132400"},
      {{99, "A", "B", "300", "t", 2}, "11",
       "              99   t   A                       B                      300",
       "              |1499|10   t   |11A                       |09B                      |13300"},
      {{100, "A", "B", "14400", "t", 255}, "11",
       "            100   t   A                       B                      14400",
       "            |14100|10   t   |11A                       |09B                      |1314400"},
      {{999, "A", "B", "Local", "t", 0}, "11",
       "            999   t   A                       B                      Local",
       "            |14999|10   t   |11A                       |09B                      |13Local"},
      {{1000, "A", "B", "9600", "t", 1}, "11",
       "   *       1000   t   A                       B                       9600",
       "|12   *       |141000|10   t   |11A                       |09B                       |139600"},
      {{9999, "A", "B", "9600", "t", 0}, "11",
       "           9999   t   A                       B                       9600",
       "           |149999|10   t   |11A                       |09B                       |139600"},
      {{10000, "A", "B", "9600", "t", 0}, "11",
       "          10000   t   A                       B                       9600",
       "          |1410000|10   t   |11A                       |09B                       |139600"},
      {{99999, "A", "B", "9600", "t", 0}, "11",
       "          99999   t   A                       B                       9600",
       "          |1499999|10   t   |11A                       |09B                       |139600"},
      {{100000, "A", "B", "9600", "t", 1}, "11",
       "   *       t   A                       B                       9600",
       "|12   *    |10   t   |11A                       |09B                       |139600"},
      // Longer than their cells: written whole.
      {{42, "Bartholomew Fitzgerald-Worthington III", "Saint-Jean-sur-Richelieu, QC", "28800",
        "10:00 pm", 0},
       "11",
       "              42   10:00 pm   Bartholomew Fitzgerald-Worthington III  "
       "Saint-Jean-sur-Richelieu, QC 28800",
       "              |1442|10   10:00 pm   |11Bartholomew Fitzgerald-Worthington III  "
       "|09Saint-Jean-sur-Richelieu, QC |1328800"},
      // A one-digit colour gives the name 23 columns; an empty one 24.
      {{1, "Exactly twenty-two chr", "Place", "Local", "x", 0}, "9",
       "              1   x   Exactly twenty-two chr  Place                  Local",
       "              |141|10   x   |9Exactly twenty-two chr   |09Place                  |13Local"},
      {{1, "Exactly twenty-two chr", "Place", "Local", "x", 0}, "",
       "              1   x   Exactly twenty-two chr  Place                  Local",
       "              |141|10   x   |Exactly twenty-two chr    |09Place                  |13Local"},
  };
  for (const Case& c : cases) {
    // One record and a CallerCount of "0" give exactly one row, so the first line of the body is
    // the row under test.
    bbs.callers = {c.caller};
    bbs.settings.CallerCount = "0";
    bbs.settings.NameColor = c.colour;
    Bulletins body = Bodies();
    std::string asc_row = std::string(c.asc) + "\r\n";
    std::string ans_row = std::string(c.ans) + "\r\n";
    // Cuts out the first line with its line end. If there were no line end, npos + 2 would wrap
    // round to 1, and the comparison would fail instead of throwing.
    EXPECT_EQ(body.asc.substr(0, body.asc.find("\r\n") + 2), asc_row) << c.asc;
    EXPECT_EQ(body.ans.substr(0, body.ans.find("\r\n") + 2), ans_row) << c.ans;
    EXPECT_EQ(body.avt.substr(0, body.avt.find("\r\n") + 2), ans_row) << c.ans;
  }
}

TEST_F(BulletinTest, WidestRowIsWrittenWhole) {
  // Every colour a whole settings line, every text its field's full span,
  // the longest number shown: nothing cut, nothing lost.
  const std::string colour[5] = {std::string(255, 'N'), std::string(255, 'T'),
                                 std::string(255, 'M'), std::string(255, 'C'),
                                 std::string(255, 'B')};
  // INT32_MIN has 11 characters with its sign, and both texts are longer than their cells, so no
  // padding is added. The colour row comes to 1402 bytes, of which 1280 are the five pipes and
  // settings. The row buffer has 256 + 5 * 255 = 1531.
  const std::string name(38, 'n'), city(30, 'c'), speed(5, 's'), time(10, 't');
  bbs.callers = {{INT32_MIN, name, city, speed, time, 1}};
  bbs.settings.CallerCount = "0";
  bbs.settings.NumberColor = colour[0];
  bbs.settings.TimeColor = colour[1];
  bbs.settings.NameColor = colour[2];
  bbs.settings.CityColor = colour[3];
  bbs.settings.BaudColor = colour[4];
  Bulletins body = Bodies();
  // Six spaces stand between the eight-column lead and the number, because a negative number falls
  // in the range up to 99.
  std::string asc_row = "   *          -2147483648   " + time + "   " + name + "  " + city + " " +
                        speed + "\r\n";
  std::string colour_row = "|12   *          |" + colour[0] + "-2147483648|" + colour[1] + "   " +
                           time + "   |" + colour[2] + name + "  |" + colour[3] + city + " |" +
                           colour[4] + speed + "\r\n";
  EXPECT_EQ(body.asc.substr(0, body.asc.find("\r\n") + 2), asc_row);
  EXPECT_EQ(body.ans.substr(0, body.ans.find("\r\n") + 2), colour_row);
  EXPECT_EQ(body.avt.substr(0, body.avt.find("\r\n") + 2), colour_row);
}

// The pipe is written whatever the setting holds, so the number follows it directly.
TEST_F(BulletinTest, EmptyNumberColourLeavesABarePipe) {
  bbs.callers = {{7, "N", "P", "300", "t", 0}};
  bbs.settings.CallerCount = "0";
  bbs.settings.NumberColor = "";
  Bulletins body = Bodies();
  // 14 spaces (8 for the lead and 6 of indent), "|7", "|10" and the first space before the time
  // make the 20 characters compared.
  EXPECT_EQ(body.ans.substr(0, 20), "              |7|10 ");
}

// Ten callers named C0 to C9 make the order of the rows readable from the names alone.
TEST_F(BulletinTest, RowsRunFromCallerCountDownToZero) {
  bbs.callers.clear();
  // City, speed and time stay empty so that nothing but a name can match the search for " C"
  // below.
  for (int i = 0; i < 10; ++i) bbs.callers.push_back({i, "C" + std::to_string(i), "", "", "", 0});
  bbs.settings.CallerCount = "9";
  Bulletins body = Bodies();
  std::string expected;
  for (int i = 9; i >= 0; --i) expected += "C" + std::to_string(i) + ",";
  std::string seen;
  // The rows end at the first empty line, which is where two line ends meet. Without this cut, the
  // search would run on into the statistics and find " Calls:".
  std::string rows = body.asc.substr(0, body.asc.find("\r\n\r\n"));
  size_t pos = 0;
  while ((pos = rows.find(" C", pos)) != std::string::npos) {
    // Names are padded to 22 columns, so a space follows each of them. Starting at pos + 1 skips
    // the space that was just matched.
    size_t end = rows.find(' ', pos + 1);
    seen += rows.substr(pos + 1, end - pos - 1) + ",";
    pos = end;
  }
  EXPECT_EQ(seen, expected);
}

// Covers the limits between one, two, three and more digits for the six counts, with a whole run
// for each case.
TEST_F(BulletinTest, StatisticsRanges) {
  struct Case {
    // The initialisers follow the record, where feedback is fourth, but the line prints it last.
    // In the third case 100, 100, 9, 100, 9, 100 leaves calls, posts and uploads, as the other
    // three have room for two digits only.
    HistoryRecord today;  // calls, new users, posts, feedback, uploads, downloads
    const char* asc;
    const char* ans;
    const char* avt;
  };
  // 999 calls are still shown and 1000 are not. The last two cases leave out all six items, which
  // gives an empty line instead of no line.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0},
       "    Calls:   0  New Users:  0  Posts:  0  U/led:  0  D/led:  0  Feedback:  0",
       "    |12Calls:   |150  |12New Users:  |150  |12Posts:  |150  |12U/led:  |150"
       "  |12D/led:  |150  |12Feedback:  |150",
       "    |12Calls:   |150  |12New Users:  |150  |12Posts:  |150  |12U/led:  |150"
       "  |12D/led:  |150  |12Feedback:  |150"},
      {{99, 10, 99, 10, 42, 99},
       "    Calls:  99  New Users: 10  Posts: 99  U/led: 42  D/led: 99  Feedback: 10",
       "    |12Calls:  |1599  |12New Users: |1510  |12Posts: |1599  |12U/led: |1542"
       "  |12D/led: |1599  |12Feedback: |1510",
       "    |12Calls:  |1599  |12New Users: |1510  |12Posts: |1599  |12U/ed: |1542"
       "  |12D/led: |1599  |12Feedback: |1510"},
      {{100, 100, 9, 100, 9, 100}, "    Calls: 100  Posts:  9  U/led:  9",
       "    |12Calls: |15100  |12Posts:  |159  |12U/led:  |159",
       "    |12Calls: |15100  |12Posts:  |159  |12U/led:  |159"},
      {{999, 1, 1, 1, 1, 1},
       "    Calls: 999  New Users:  1  Posts:  1  U/led:  1  D/led:  1  Feedback:  1",
       "    |12Calls: |15999  |12New Users:  |151  |12Posts:  |151  |12U/led:  |151"
       "  |12D/led:  |151  |12Feedback:  |151",
       "    |12Calls: |15999  |12New Users:  |151  |12Posts:  |151  |12U/led:  |151"
       "  |12D/led:  |151  |12Feedback:  |151"},
      {{1000, 5, 500, 65535, 12, 9}, "  New Users:  5  U/led: 12  D/led:  9",
       "  |12New Users:  |155  |12U/led: |1512  |12D/led:  |159",
       "  |12New Users:  |155  |12U/ed: |1512  |12D/led:  |159"},
      {{1000, 100, 100, 100, 100, 100}, "", "", ""},
      {{65535, 65535, 65535, 65535, 65535, 65535}, "", "", ""},
  };
  for (const Case& c : cases) {
    bbs.days = {c.today};
    Bulletins b = Run();
    SCOPED_TRACE(c.asc);
    // The speed of the last row anchors the comparison, so every line end between the rows and the
    // pause code is counted. In a case without items, the empty text still has its own line end
    // after it.
    EXPECT_TRUE(b.asc.ends_with("28800\r\n\r\n\r\n" + std::string(c.asc) + "\r\n\r\n\r\n@9\r\n"));
    EXPECT_TRUE(b.ans.ends_with("|1328800\r\n\r\n" + std::string(c.ans) + "\r\n\r\n@9\r\n"));
    EXPECT_TRUE(b.avt.ends_with("|1328800\r\n\r\n" + std::string(c.avt) + "\r\n\r\n@9\r\n"));
  }
}

// The part of each file after the last caller row, for the combinations of
// statistics, mail lines and pause.
TEST_F(BulletinTest, EmptyLinesAfterTheRows) {
  // The default counts, repeated here so that the cases below can be put together from parts.
  const std::string asc_stats = "    Calls:  38  New Users:  3  Posts:  7  U/led: 12  D/led:  9  Feedback:  1";
  const std::string ans_stats =
      "    |12Calls:  |1538  |12New Users:  |153  |12Posts:  |157  |12U/led: |1512"
      "  |12D/led:  |159  |12Feedback:  |151";
  const std::string avt_stats =
      "    |12Calls:  |1538  |12New Users:  |153  |12Posts:  |157  |12U/ed: |1512"
      "  |12D/led:  |159  |12Feedback:  |151";
  // The "To" line comes from mail record 1 and the "From" line from record 0. The net number 65535
  // shows that a value that large is printed in full and not as a negative one.
  const std::string asc_mail =
      "Echo Mail Transfers\r\n"
      "\r\n"
      "  To: Iron Range Relay \xFA Mesabi Net Gateway \xFA 2:65535/7.12\r\n"
      "From: Northern Lights Hub \xFA Duluth Echo Exchange \xFA 1:282/1031.0\r\n";
  // The value colour returns after each dot: "|13" colours the dot, and without a second "|11" the
  // text after it would stay in colour 13.
  const std::string colour_mail =
      "|13Echo Mail Transfers\r\n"
      "\r\n"
      "|10  To: |11Iron Range Relay |13\xFA |11Mesabi Net Gateway |13\xFA |112:65535/7.12\r\n"
      "|10From: |09Northern Lights Hub |13\xFA |09Duluth Echo Exchange |13\xFA |091:282/1031.0\r\n";
  // Three settings and, for each file, everything expected after its last caller row.
  struct Case {
    const char* stats;
    const char* pause;
    const char* mailer;
    std::string asc, ans, avt;
  };
  // With all three switched off only the empty lines are left: three line ends in .ASC, two in
  // .ANS and one in .AVT. The first case has everything on; the other two switch off either the
  // mail lines or both statistics and pause.
  const Case cases[] = {
      {"Y", "Y", "MAILER",
       "\r\n\r\n" + asc_stats + "\r\n\r\n" + asc_mail + "\r\n@9\r\n",
       "\r\n" + ans_stats + "\r\n\r\n" + colour_mail + "@9\r\n",
       "\r\n" + avt_stats + "\r\n\r\n" + colour_mail + "@9\r\n"},
      {"N", "N", "NO", "\r\n\r\n\r\n", "\r\n\r\n", "\r\n"},
      {"Y", "Y", "NO",
       "\r\n\r\n" + asc_stats + "\r\n\r\n\r\n@9\r\n",
       "\r\n" + ans_stats + "\r\n\r\n@9\r\n",
       "\r\n" + avt_stats + "\r\n\r\n@9\r\n"},
      {"N", "N", "MAILER",
       "\r\n\r\n" + asc_mail + "\r\n",
       "\r\n\r\n" + colour_mail,
       "\r\n" + colour_mail},
  };
  // The end of the row for record 0, the last one written. The part of a file compared below
  // starts right after it.
  const std::string asc_last = "Marla Quickfoot         Duluth, MN             28800\r\n";
  const std::string colour_last = "|11Marla Quickfoot         |09Duluth, MN             |1328800\r\n";
  for (const Case& c : cases) {
    // All three settings are assigned in every case, since the values of the case before are still
    // in bbs.
    bbs.settings.ShowStats = c.stats;
    bbs.settings.PauseAtEnd = c.pause;
    bbs.settings.MailerDir = c.mailer;
    Bulletins b = Run();
    // Names the case by its three settings, for instance "YYMAILER", as the expected texts alone
    // would be hard to tell apart.
    SCOPED_TRACE(std::string(c.stats) + c.pause + c.mailer);
    EXPECT_EQ(b.asc.substr(b.asc.find(asc_last) + asc_last.size()), c.asc);
    EXPECT_EQ(b.ans.substr(b.ans.find(colour_last) + colour_last.size()), c.ans);
    EXPECT_EQ(b.avt.substr(b.avt.find(colour_last) + colour_last.size()), c.avt);
  }
}

// The same value goes into three settings at once, because they differ in what they look for: the
// abort code needs a "no", while statistics and pause need a "yes".
TEST_F(BulletinTest, AcceptedFormsOfTheYesNoSettings) {
  struct Case {
    const char* value;
    bool yes;  // "Y" or "y"
    bool no;   // "N" or "n"
  };
  // Values that are neither, such as "YES", "Y " or the empty one, act on none of the three: there
  // is no "@!", no statistics line and no pause. Only the single letter counts, in upper or lower
  // case.
  const Case cases[] = {{"Y", true, false},  {"y", true, false},   {"N", false, true},
                        {"n", false, true},  {"YES", false, false}, {"Y ", false, false},
                        {"", false, false},  {"NO", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("value '") + c.value + "'");
    bbs.settings.PauseAtEnd = c.value;
    bbs.settings.AllowAbort = c.value;
    bbs.settings.ShowStats = c.value;
    Bulletins b = Run();
    for (const std::string* file : {&b.asc, &b.ans, &b.avt}) {
      EXPECT_EQ(file->starts_with("@!"), c.no);
      // The line end in front of "@9" makes sure that the pause code has a line to itself.
      EXPECT_EQ(file->ends_with("\r\n@9\r\n"), c.yes);
      EXPECT_EQ(file->find("Feedback") != std::string::npos, c.yes);
    }
    // Also checks the byte that follows the abort code, so an extra character between "@!" and the
    // start of the file's own text would be noticed.
    EXPECT_EQ(b.asc.starts_with(c.no ? "@!@7\xDA" : "@7\xDA"), true);
    EXPECT_EQ(b.ans.starts_with(c.no ? "@!" ESC "[40m" : ESC "[40m"), true);
    EXPECT_EQ(b.avt.starts_with(c.no ? "@!\x0C" : "\x0C"), true);
  }
}

TEST_F(BulletinTest, MailerDirFormsOfNo) {
  // A folder named like each form, holding a LASTCALL.FD, shows whether
  // the value was taken as a directory.
  struct Case {
    const char* value;
    bool mail;
  };
  // The four spellings of "no" switch the mail lines off in any mix of case. "NO " with a space
  // and "none" count as folder names, so the whole value must match, not just its beginning.
  const Case cases[] = {{"NO", false}, {"nO", false}, {"no", false}, {"No", false},
                        {"NO ", true}, {"none", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("MailerDir '") + c.value + "'");
    ::mkdir(c.value, 0777);
    // The mail file exists for the "no" forms as well. Missing mail lines are therefore due to the
    // value and not to a missing file.
    WriteFileBytes(std::string(c.value) + "/LASTCALL.FD", LastCallFile(bbs.mail));
    bbs.settings.MailerDir = c.value;
    Bulletins b = Run();
    EXPECT_EQ(b.asc.find("Echo Mail Transfers") != std::string::npos, c.mail);
    // The colour files are searched with the code in front, which also shows that the heading has
    // its colour.
    EXPECT_EQ(b.ans.find("|13Echo Mail Transfers") != std::string::npos, c.mail);
    EXPECT_EQ(b.avt.find("|13Echo Mail Transfers") != std::string::npos, c.mail);
  }
}

// The setting is read as a number with some freedom in its form, and the file then has one row
// more than that number.
TEST_F(BulletinTest, CallerCountForms) {
  struct Case {
    const char* line;
    int rows;
  };
  // Accepted are blanks and tabs around the number, a plus sign, leading zeros and a leading "$".
  // "$3" gives records 3 to 0, four rows, and "0" still gives one.
  const Case cases[] = {{"6", 7}, {" 6 ", 7}, {"+6", 7}, {"06", 7}, {"$3", 4}, {"0", 1}, {"\t2", 3}};
  for (const Case& c : cases) {
    bbs.settings.CallerCount = c.line;
    Bulletins b = Run();
    // The 2 is the "@7" before the frame; the rows follow the frame without a line end.
    size_t frame_end = 2 + kPlainFrame.size();
    // Takes the rows up to the first empty line. The + 2 keeps the last row's own line end,
    // without which the count would be one short.
    std::string rows = b.asc.substr(frame_end, b.asc.find("\r\n\r\n") + 2 - frame_end);
    int count = 0;
    // One line end per row; the step of 2 moves past the pair just found, so that it is not
    // counted again.
    for (size_t p = 0; (p = rows.find("\r\n", p)) != std::string::npos; p += 2) ++count;
    EXPECT_EQ(count, c.rows) << c.line;
  }
}

}  // namespace
