// Writes the seed corpus of every fuzz target, from readable tables of the
// cases the tests use: fuzz_seeds OUTDIR makes OUTDIR/<target>/<n>.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "testing/bbs_fixture.h"

namespace {

// One fuzz target's seeds. main uses target as the folder name and writes each string, byte for
// byte, to a file named after its index. A seed inserted in the middle therefore renames the ones
// after it, and since old files are not removed, a shortened table leaves its former last seeds in
// place.
struct Corpus {
  std::string target;
  std::vector<std::string> seeds;
};

// Mode byte, four bytes of operations, the file.
std::string TextSeed(char mode, std::string ops, std::string content) {
  // Pads with NULs or cuts to exactly four bytes, so the file's content starts at offset 5
  // whatever the caller passed.
  ops.resize(4, '\0');
  return std::string(1, mode) + ops + content;
}

// An operation byte holds four two-bit choices: E4 is 11 10 01 00 in binary, and 1B, 4E and B1
// hold the same four in other orders.
Corpus TextReadSeeds() {
  // Operation bytes: 00 line reads only, 55 skips, AA whole lines, FF
  // numbers; E4 mixes all four.
  const std::string lines = "\xAA\xAA\xAA\xAA", numbers = "\xFF\xFF\xFF\xFF", mixed = "\xE4\x1B\x4E\xB1";
  const std::string settings =
      "C:\\RG\\DATA\r\nC:\\RG\\MISC\\LOGON1\r\n14\r\n10\r\n11\r\n09\r\n13\r\nNO\r\n11\r\n09\r\n6\r\n"
      "Y\r\nY\r\nY\r\n";
  Corpus c{"fuzz_text_read", {}};
  for (char mode : {'\0', '\1'}) {
    c.seeds.push_back(TextSeed(mode, lines, settings));
    c.seeds.push_back(TextSeed(mode, mixed, settings));
    c.seeds.push_back(TextSeed(mode, lines, "one\ntwo\r\rthree\r\n\n" + std::string(300, 'x') + "\r\n"));
    // The literal is split after \x1A because a hex escape takes every hex digit that follows, and
    // b is one. The same holds for the other split literals below.
    c.seeds.push_back(TextSeed(mode, mixed, "a\x1A" "b\r\nc\r\n"));
  }
  // Numbers around the 32-bit limits: 2147483647 is the largest signed value and 2147483648 one
  // more; $FFFFFFFF fills 32 bits and $100000000 needs a 33rd.
  for (const char* number : {"6", " 6 ", "\t6\r\n", "+6", "06", "-6", "$0A", "-$1", "65535",
                             "2147483647", "2147483648", "$FFFFFFFF", "$100000000", "6a", "Y",
                             "-", "$", "\r\n\r\n 7", "\x1A" "6", "00000000000000000000000000000000abc"})
    c.seeds.push_back(TextSeed('\0', numbers, number));
  // Read as the settings file is: LF ends, a byte order mark.
  for (char mode : {'\4', '\5'}) {
    c.seeds.push_back(TextSeed(mode, lines, "a\nb\n\nd\n6\nY"));
    c.seeds.push_back(TextSeed(mode, mixed, "\xEF\xBB\xBF" "a\r\nb\nc\r\n"));
    c.seeds.push_back(TextSeed(mode, numbers, "\xEF\xBB\xBF" "a\rb\n 7\n"));
  }
  c.seeds.push_back(TextSeed('\2', "ABCD", "line\r\n\x1A\x1A"));
  // The operations are exactly four bytes, so none is cut. The 1A stands at offset 200 of 221
  // bytes, with 20 bytes after it.
  c.seeds.push_back(TextSeed('\2', "Y\r\nY", std::string(200, 'z') + "\x1A" + std::string(20, 'q')));
  c.seeds.push_back(TextSeed('\3', "\x01\x09\x20\xFF", settings));
  // As a C string this literal ends at its first NUL and arrives empty; the padding in TextSeed
  // restores the four zero bytes.
  c.seeds.push_back(TextSeed('\3', "\0\0\0\0", ""));
  return c;
}

// Width, column, row, the starting value, the keys.
std::string FieldSeed(int width, int x, int y, std::string value, std::string keys) {
  // The target adds 1 back after a remainder, so width 2 is stored as 1 and column 80 as 79. Width
  // has to stay within 1 to 255: 256 would be stored as 255 and come back as 1.
  std::string head = {static_cast<char>(width - 1), static_cast<char>(x - 1), static_cast<char>(y - 1)};
  return head + JoinParts({value, keys});
}

Corpus FieldEditorSeeds() {
  // The explicit length 2 keeps the leading NUL, which marks an extended key; without it the
  // string would be empty. The target's model has no action for 47, so home must leave the field
  // alone.
  const std::string left = std::string("\0\x4B", 2), right = std::string("\0\x4D", 2),
                    ins = std::string("\0\x52", 2), del = std::string("\0\x53", 2),
                    home = std::string("\0\x47", 2);
  // path exactly fills its field of 42. Three lefts put the cursor at 40; a and b push characters
  // off the end, c overwrites cell 42, the two deletes blank it and Enter trims it, leaving 39 p's
  // and ab.
  const std::string path(42, 'p'), long_value(60, 'L');
  Corpus c{"fuzz_field_editor", {}};
  // With the 60 L's in a field of 2 the cursor starts at 61, so the rights do nothing and x is
  // lost but pulls the cursor back to 2. Backspace and delete then blank both cells, Enter trims
  // them, and 58 L's remain. The last seed has no Enter or Esc, so its keys run out during the
  // edit.
  c.seeds = {
      FieldSeed(2, 36, 6, "", "145\r"),
      FieldSeed(2, 36, 6, "14", "9\b7\r"),
      FieldSeed(2, 36, 6, "14", right + right + "\r"),
      FieldSeed(42, 36, 4, "C:\\RG\\DATA", left + left + left + "X" + ins + "YZ" + ins + "W\r"),
      FieldSeed(42, 36, 4, path, left + left + left + "abc" + del + del + "\r"),
      FieldSeed(1, 36, 15, "Y", "N\r"),
      FieldSeed(1, 36, 15, "", "\b" + del + "\x1B"),
      FieldSeed(2, 36, 14, "  6 ", home + "\x01\x1A\x03\xFE\r"),
      FieldSeed(2, 36, 8, long_value, right + right + right + "x\b" + del + "\r"),
      FieldSeed(50, 4, 7, "", "C:\\RG\\DATA\r"),
      FieldSeed(50, 4, 7, std::string(255, 'v'), left + "q" + right + right + "\r"),
      FieldSeed(42, 36, 25, std::string(120, 'w'), "\x07\x08\x0A\x0D"),
      FieldSeed(2, 80, 25, "ab", "cd"),
  };
  return c;
}

Corpus SettingsSeeds() {
  const std::string defaults =
      "C:\\RG\\DATA\r\nC:\\RG\\MISC\\LOGON1\r\n14\r\n10\r\n11\r\n09\r\n13\r\nNO\r\n11\r\n"
      "09\r\n6\r\nY\r\nY\r\nY\r\n";
  const std::string test = SettingsFile(TestSettings());
  std::vector<std::string> twelve = SettingLines(TestSettings());
  // Drops the last two lines of a full settings file, for the shorter file given to the mode 2
  // seeds.
  twelve.resize(12);
  const std::string old = SettingsFile(twelve);
  // Five extended keys of two bytes each; the length 10 has to grow with any key added, or the new
  // one is cut off.
  const std::string ext = std::string("\0\x4B\0\x4D\0\x52\0\x53\0\x51", 10);
  auto seed = [](char mode, const std::string& file, const std::string& keys) {
    return std::string(1, mode) + JoinParts({file, keys});
  };
  Corpus c{"fuzz_settings", {}};
  c.seeds = {
      seed(0, defaults, ""),
      seed(0, "one\ntwo\r\r\nthree\x1A" "four\r\n", ""),
      seed(0, std::string(300, 'x') + "\r\n" + test, ""),
      seed(1, test, "C\b\b07\rq"),
      seed(1, test, "A\b\b\b\bNOPE\r "),
      seed(1, test, "Kx\rL" + ext + "\rq"),
      seed(1, "", "Q"),
      seed(1 | 8, "", "B\x1B" "q"),
      seed(1 | 4, test, "C\b\b07\rq"),
      seed(2, old, "YDATA\r"),
      seed(2, test + test, "y\x1B"),
      seed(2, old, "\x01N"),
      seed(2 | 8, "", "Y"),
      seed(2 | 4, old, "YDATA\r"),
      seed(2, old, "YDAT\x1A" "A\r"),  // the append cuts at the typed 1A
      seed(2, old, "YDA" + std::string(40, '\x1A') + "A\r"),  // a 1A before the last 128 bytes
  };
  return c;
}

Corpus BulletinSeeds() {
  TestBbs bbs;
  // Leaves out the first two settings, since the target writes its own two lines before this part.
  // Kept here, they would shift every later setting by two lines.
  auto tail = [](const Settings& settings) {
    std::vector<std::string> lines = SettingLines(settings);
    return SettingsFile(std::vector<std::string>(lines.begin() + 2, lines.end()));
  };
  Settings mail = bbs.settings;
  // The folder in which the target puts LASTCALL.FD.
  mail.MailerDir = "MAIL";
  Settings other = mail;
  other.CallerCount = "$2";
  other.AllowAbort = "n";
  other.ShowStats = "y";
  other.PauseAtEnd = "N";
  Settings bad = bbs.settings;
  bad.CallerCount = "6x";
  const std::string laston = LastOnFile(bbs.callers), history = HistoryFile(bbs.days),
                    lastcall = LastCallFile(bbs.mail);
  const std::string current_laston = LastOn120File({
                        {1187, "Marla Quickfoot", "Duluth, MN", 33600, 1700000000, 1, 0},
                        {1186, "Ozzie Bramble", "Thunder Bay, ON", 0, -60, 0, 1},
                        {1042, "The Gray Modem", "Superior, WI", 115200, 86399, 255, 0},
                        {-5, "", "", -2400, INT32_MIN, 0, 255},
                        {100000, "N", "P", 2400, 0, 2, 0},
                        {12, "Sysop", "Local", 0, 43200, 0, 0},
                        {5, "Pixel Pirate", "Hibbing, MN", 300, 3600, 1, 0},
                    }),
                    current_history = History120File({{77, 7, 77, 7, 77, 7}, {38, -3, 70000, 1, 12, 9}});
  Corpus c{"fuzz_bulletin", {}};
  // The parts go in the order the target splits them. An added x or y makes a size that is no
  // whole number of records, while the substr calls keep whole ones.
  c.seeds = {
      JoinParts({tail(bbs.settings), laston, history, lastcall}),
      JoinParts({tail(mail), laston, history, lastcall}),
      JoinParts({tail(other), laston, history, lastcall}),
      JoinParts({tail(bad), laston, history, lastcall}),
      JoinParts({tail(mail), laston.substr(0, 3 * kLastOnSize), history + "x", lastcall}),
      JoinParts({tail(mail), laston, "", lastcall.substr(0, kLastCallSize)}),
      // The layouts of BBS 1.20 and later, which the sizes choose.
      JoinParts({tail(mail), current_laston, current_history, lastcall}),
      JoinParts({tail(other), current_laston.substr(0, 2 * kLastOn120Size), current_history,
                 lastcall}),
      JoinParts({tail(bbs.settings), current_laston + "x", current_history + "y", lastcall}),
  };
  return c;
}

// The sequences of the terminals the key decoder knows, and broken ones.
Corpus KeySeeds() {
  auto seed = [](char erase, const std::string& bytes, const std::string& timeouts) {
    return std::string(1, erase) + JoinParts({bytes, timeouts});
  };
  // Bit i of the mask is a timeout after byte i, so these 64 bits cover every byte of the 18-byte
  // seed. In the mask 00 08 only bit 11 is set, which falls right after the lone E2, an unfinished
  // UTF-8 character.
  const std::string all_timeouts(8, '\xFF');
  Corpus c{"fuzz_keys", {}};
  c.seeds = {
      seed('\x7F', "\x1B[A\x1B[B\x1B[C\x1B[D\x1BOA\x1B[H\x1B[F\x1B[1~\x1B[4~\x1B[7~\x1B[8~", ""),
      seed('\x7F', "\x1B[2~\x1B[3~\x1B[5~\x1B[6~\x1BOP\x1BOQ\x1B[11~\x1B[[A\x1B[[E\x1B[15~\x1B[24~", ""),
      seed('\x7F', "\x1B[17;2~\x1B[1;2P\x1BO2P\x1B[1;5A\x1B[1;3D\x1B[Z\x1B[25~\x1B[17$\x1B[17^", ""),
      seed('\x08', std::string("\x1Bq\x1Bm\x1B" "1\x1B\x1B\x1B[\x1BO\x7F\x08\r\n\n\0", 18), all_timeouts),
      seed('\x7F', "\xC3\xA9\xE2\x96\x91\xF0\x9F\x98\x80\xC3\x80\xE2", std::string("\x00\x08", 2)),
      seed('\x7F', "\x1B[999;999;999;999;999;999;999;999;999;999;999~\x1B[1;99A\x1B[\x01", ""),
      seed('\x17', "\x1B[?1;2c\x1BOM\x1BOj\x1BOp\x17\x1B[1;5", "\x10"),
  };
  return c;
}

// Bulletins as the writers make them, and every code the renderer knows,
// whole and cut off.
Corpus PreviewSeeds() {
  auto rep = [](const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
  };
  const std::string frame = rep("\xC4", 480);
  // A colour code is a bar and two digits, so |141003 is code 14 and the text 1003, and |1314400
  // is code 13 and 14400.
  const std::string row = "           |141003|10   15:15   |11Juniper Ash             |09Grand Marais, MN 55604 |1314400\r\n";
  Corpus c{"fuzz_preview", {}};
  // The first byte also sets where the target cuts the input: @ is 64, and 64/256 puts the cut a
  // quarter of the way in.
  c.seeds = {
      "@7" + frame + "           1003   15:15   Juniper Ash\r\n\r\n@9\r\n",
      "@!\x1B[40m\x1B[2J\x1B[0;1;47m\xDA" + rep("\xC4", 78) + "\x1B[0;30;47m\xBF\x1B[40m\r\n" + row + row + "@9\r\n",
      "\x0C\x16\x01\x7F\xDA\x19\xC4\x4E\x16\x01\x70\xBF\x16\x01\x0F \r\n" + row,
      "|00|07|08|15|16|23|24|99|1|a||@!@7@9@8@",
      "\x1B[0;1;5;7;31;44m\x1B[39;49m\x1B[2J\x1B[5;10H\x1B[3A\x1B[2B\x1B[4C\x1B[9D\x1B[s\x1B[u\x1B[?25l\x1B[1 q",
      "\x16\x01\x9E\x16\x02\x16\x03\x16\x04\x16\x05\x16\x06\x16\x07\x16\x08\x05\x0A\x16\x09\x19" "a\xFF",
      "a\tb\bc\x07d\re\nf\x0Cg\x1A" "after",
      rep("x", 81) + "\r\n" + rep("\r\n", 40) + rep("y", 200),
      "\x1B[1;3", "\x1B", "\x16", "\x16\x01", "\x16\x08\x05", "\x19" "a", "|1", "@",
  };
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
    return 2;
  }
  std::string out = argv[1];
  // Makes one level only, so the parent of OUTDIR must exist. The result is ignored, which lets a
  // second run reuse the folders.
  mkdir(out.c_str(), 0777);
  // A new table is written only once its function is added to this list.
  for (const Corpus& corpus : {TextReadSeeds(), FieldEditorSeeds(), SettingsSeeds(), BulletinSeeds(),
                                 KeySeeds(), PreviewSeeds()}) {
    std::string dir = out + "/" + corpus.target;
    mkdir(dir.c_str(), 0777);
    for (size_t i = 0; i < corpus.seeds.size(); ++i)
      WriteWhole(dir + "/seed-" + std::to_string(i), corpus.seeds[i]);
    std::printf("%s: %zu seeds\n", corpus.target.c_str(), corpus.seeds.size());
  }
  return 0;
}
