// The real binary, as root, meeting symbolic links in shared folders: a
// link made by another user (nobody) in a sticky world-writable folder is
// never followed, whatever fs.protected_symlinks says, for a bulletin, the
// settings file, a BBS file, LASTCALL.FD and a folder on the way; the run
// ends with 5 naming the link and nothing is read or written through it.
// The links the kernel's rule allows (our own, the folder owner's, one in a
// folder that is not sticky) are followed as before.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "testing/fault_fixture.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr char kRefused[] = ": symbolic link owned by another user in a sticky world-writable folder";

// Where the link is, what it stands for, and what a run that may follow it
// ends with.
struct LinkPlace {
  const char* what;
  std::vector<std::string> args;
  std::string keys;
  const char* link;        // in SHARED
  bool link_is_settings;   // the command runs in SHARED, where the link is RORORIDO.CFG
  std::function<void(Settings&)> aim;  // the settings that lead to the link
  std::function<std::string()> target_bytes;  // what the link's target holds
  int followed;            // exit code when followed to the target
  int followed_missing;    // when followed to a target that is not there
};

std::string Absolute(const std::string& name) {
  char cwd[4096];
  return std::string(getcwd(cwd, sizeof cwd)) + "/" + name;
}

Settings AbsoluteSettings() {
  Settings s = TestSettings();
  s.DataDir = Absolute("DATA");
  s.BulletinName = Absolute("MISC/LOGON1");
  s.MailerDir = Absolute("MAILER");
  return s;
}

std::vector<LinkPlace> Places() {
  auto none = [](Settings&) {};
  auto settings_text = [] { return SettingsText(AbsoluteSettings()); };
  return {
      {"a bulletin", {}, "", "LOGON1.ASC", false,
       [](Settings& s) { s.BulletinName = Absolute("SHARED/LOGON1"); },
       [] { return std::string("root's file\r\n"); }, 0, 0},
      {"the settings file, run", {}, "", "RORORIDO.CFG", true, none, settings_text, 0, 2},
      {"the settings file, editor", {"/C"}, "q", "RORORIDO.CFG", true, none, settings_text, 0, 0},
      {"the settings file, converter", {"/U"}, "YDATA\r", "RORORIDO.CFG", true, none,
       settings_text, 0, 2},
      {"a BBS file", {}, "", "LASTON.DAT", false,
       [](Settings& s) { s.DataDir = Absolute("SHARED"); },
       [] { return ReadFileBytes("DATA/LASTON.DAT"); }, 0, 2},
      {"the mail file", {}, "", "LASTCALL.FD", false,
       [](Settings& s) { s.MailerDir = Absolute("SHARED"); },
       [] { return ReadFileBytes("MAILER/LASTCALL.FD"); }, 0, 2},
      {"a folder on the way", {}, "", "DATA", false,
       [](Settings& s) { s.DataDir = Absolute("SHARED/DATA"); }, nullptr, 0, 3},
  };
}

void PrintTo(const LinkPlace& place, std::ostream* os) { *os << place.what; }

// Who owns the folder and the link, and whether the rule lets it be followed.
struct Owners {
  const char* what;
  mode_t folder_mode;
  uid_t folder_owner;
  uid_t link_owner;
  bool followed;
};

constexpr Owners kOwners[] = {
    {"another user's link in a sticky world-writable folder", 01777, 0, kNobody, false},
    {"our own link there", 01777, 0, 0, true},
    {"the link of the folder's owner", 01777, kNobody, kNobody, true},
    {"another user's link in a folder that is not sticky", 0777, 0, kNobody, true},
};

class LinkFaultTest : public ::testing::TestWithParam<LinkPlace> {};

TEST_P(LinkFaultTest, OnlyLinksThatTheRuleAllowsAreFollowed) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to make another user's links";
  const LinkPlace& place = GetParam();
  for (const Owners& owners : kOwners) {
    for (bool missing : {false, true}) {
      SCOPED_TRACE(std::string(owners.what) + (missing ? ", to a missing file" : ", to a file"));
      ScratchDir dir;
      TestBbs bbs;
      bbs.Write();
      WriteOldBulletins();
      Settings settings = AbsoluteSettings();
      place.aim(settings);
      WriteFileBytes(kSettingsPath, SettingsText(settings));
      ASSERT_EQ(mkdir("ROOTS", 0755), 0);
      ASSERT_EQ(mkdir("SHARED", 0700), 0);
      ASSERT_EQ(chmod("SHARED", owners.folder_mode), 0);
      ASSERT_EQ(chown("SHARED", owners.folder_owner, owners.folder_owner), 0);
      // The other files of the data folder, where the link stands for one.
      WriteFileBytes("SHARED/HISTORY.DAT", ReadFileBytes("DATA/HISTORY.DAT"));
      if (place.link_is_settings) unlink(kSettingsPath);
      std::string target = Absolute(missing ? "ROOTS/NONE" : "ROOTS/TARGET");
      if (!place.target_bytes) {
        target = missing ? Absolute("ROOTS/NODIR") : Absolute("DATA");
      } else if (!missing) {
        WriteFileBytes("ROOTS/TARGET", place.target_bytes());
      }
      const std::string link = std::string("SHARED/") + place.link;
      ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
      ASSERT_EQ(lchown(link.c_str(), owners.link_owner, owners.link_owner), 0);
      const auto before = Snapshot({"ROOTS/TARGET", kBulletinFiles[0], kBulletinFiles[1],
                                    kBulletinFiles[2]});

      BinaryRun run = RunBinary({.args = place.args, .input = place.keys,
                                 .cwd = place.link_is_settings ? "SHARED" : "."});
      EXPECT_EQ(run.signal, 0);
      if (owners.followed) {
        EXPECT_EQ(run.exit_code, missing ? place.followed_missing : place.followed)
            << run.out << run.err;
        EXPECT_EQ(run.err.find(kRefused), std::string::npos) << run.err;
        continue;
      }
      EXPECT_EQ(run.exit_code, 5) << run.out << run.err;
      EXPECT_NE(run.out.find("Runtime error 005 at "), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("File Not Found"), std::string::npos) << run.out;
      const std::string named = place.link_is_settings ? place.link : Absolute(link);
      EXPECT_NE(run.err.find(named + kRefused), std::string::npos) << run.err;
      EXPECT_EQ(Snapshot({"ROOTS/TARGET", kBulletinFiles[0], kBulletinFiles[1], kBulletinFiles[2]}),
                before);
      EXPECT_EQ(ListDir("ROOTS"), missing || !place.target_bytes
                                      ? std::vector<std::string>{}
                                      : std::vector<std::string>{"TARGET"});
      EXPECT_EQ(TemporaryFiles("SHARED"), std::vector<std::string>{});
      EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Places, LinkFaultTest, ::testing::ValuesIn(Places()),
                         [](const ::testing::TestParamInfo<LinkPlace>& param) {
                           return CaseName(param.param.what);
                         });

}  // namespace
