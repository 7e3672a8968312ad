// The texts the bulletins take from the BBS's records, end to end: a byte
// that could command a caller's terminal is written as a blank, in every
// form and both layouts, so that the row keeps its width; the BBS's own
// pipe and display codes stay as the caller typed them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/bbs_fixture.h"

namespace {

// Every byte below 20h, and 7Fh, as a blank.
std::string Blanked(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

struct Texts {
  std::string name, city, speed, time, system, second;
};

// A BBS whose newest caller and both mail calls carry these texts, in the
// early or the current layout; its three bulletins.
Bulletins BulletinsWith(const Texts& t, bool current) {
  ScratchDir dir;
  TestBbs bbs;
  bbs.settings.MailerDir = "MAILER";
  bbs.settings.CallerCount = "1";
  bbs.callers[0].name = t.name;
  bbs.callers[0].city = t.city;
  bbs.callers[0].speed = t.speed;
  bbs.callers[0].time = t.time;
  for (LastCallRecord& m : bbs.mail) {
    m.system_name = t.system;
    m.second_text = t.second;
  }
  bbs.Write();
  if (current) {
    WriteFileBytes("DATA/LASTON.DAT",
                   LastOn120File({{5, "Pixel Pirate", "Hibbing, MN", 300, 3600, 0, 0},
                                  {1187, t.name, t.city, 28800, 7200, 1, 0}}));
    WriteFileBytes("DATA/HISTORY.DAT", History120File(bbs.days));
  }
  BinaryRun run = RunBinary({});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return ReadBulletins();
}

TEST(RecordTextsTest, ControlBytesAreBlanksAndCodesStay) {
  const Texts evil{"Evil\x1B[2J|16|00@9@!", "\x0CTown\x7F", "\x16\x01\x0E" "24", "\x1B[K10:00",
                   "\x1B[5m|14Hub\x07", std::string("Gate\x16\x07\x00way", 10)};
  const Texts blanked{Blanked(evil.name), Blanked(evil.city), Blanked(evil.speed),
                      Blanked(evil.time), Blanked(evil.system), Blanked(evil.second)};
  for (bool current : {false, true}) {
    SCOPED_TRACE(current ? "current layout" : "early layout");
    const Bulletins b = BulletinsWith(evil, current);
    // The bytes of a BBS whose texts held blanks there: every width kept.
    EXPECT_EQ(b, BulletinsWith(blanked, current));
    struct Form {
      const std::string& bytes;
      size_t frame_end;
    };
    for (const Form& f : {Form{b.asc, kAscFrameEnd}, Form{b.ans, kAnsFrameEnd},
                          Form{b.avt, kAvtFrameEnd}}) {
      // The caller rows, statistics and mail lines.
      const std::vector<std::string> lines = LinesFrom(f.bytes, f.frame_end);
      ASSERT_GE(lines.size(), 6u);
      for (const std::string& line : lines)
        for (char c : line)
          EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
              << "byte " << int{static_cast<unsigned char>(c)} << " in: " << line;
      // The caller's own codes, as typed.
      EXPECT_NE(f.bytes.find("Evil [2J|16|00@9@!"), std::string::npos);
      EXPECT_NE(f.bytes.find(" [5m|14Hub "), std::string::npos);
    }
  }
}

}  // namespace
