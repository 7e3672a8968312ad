// The real binary where a rewrite in place meets what a sysop's machine
// holds: a state folder that is not the user's own, files of other users
// named like recovery files, the layout of a BBS group, SIGTERM during the
// overwrite, a file system that cannot reserve room, inode numbers that
// change hands and device numbers that change at a mount, and a folder
// that keeps every name made in it.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "testing/child_process.h"
#include "testing/fault_fixture.h"
#include "testing/recovery_builder.h"

namespace {

bool Have(const std::string& command) { return !Which(command).empty(); }

// Every bulletin hard-linked, so that a run writes it in place.
void LinkBulletins() {
  for (const std::string& f : kBulletinFiles) ASSERT_EQ(link(f.c_str(), (f + ".LNK").c_str()), 0);
}

// A test BBS whose bulletins are about `rows` caller rows long; variant 1
// differs from 0 in every bulletin.
TestBbs LongBbs(int rows, int variant = 0) {
  TestBbs bbs = BbsOfRows(rows);
  if (variant == 1) bbs.settings.NumberColor = "12";
  return bbs;
}

std::vector<std::string> RecoveryFiles(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : ListDir(folder))
    if (name.starts_with(".rororido-recovery-")) found.push_back(name);
  return found;
}

// --- The state folder -------------------------------------------------------

// Where the target's folder cannot be written, the recovery file goes to a
// state folder of the user's own, made 0700 by the first rewrite that
// needs it. One that is another user's, writable by others, not a folder,
// or not to be had at all stops the rewrite with 5 naming it, before
// anything is written; --check says so.
TEST(StateFolderTest, ARewriteInPlaceNeedsAStateFolderOfTheUsersOwn) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to run as nobody beside a folder it cannot write";
  struct Case {
    const char* what;
    std::function<std::string(const ScratchDir&)> plant;  // the state folder's parent
    std::vector<std::string> env;                         // beyond XDG_STATE_HOME
    std::string named;                                    // in the line on standard error
  };
  auto folder = [](const std::string& path, uid_t owner, mode_t mode) {
    mkdir(path.c_str(), 0700);
    EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
    chmod(path.c_str(), mode);
  };
  const Case cases[] = {
      {"made where it is missing", [](const ScratchDir& d) { return d / "XDG"; }, {}, ""},
      {"another user's, planted in a shared folder",
       [&](const ScratchDir& d) {
         folder(d / "SHARED", 0, 01777);
         folder(d / "SHARED/rororido", 0, 0755);
         return d / "SHARED";
       },
       {}, "/SHARED/rororido: the state folder for recovery files is owned by another user"},
      {"writable by others",
       [&](const ScratchDir& d) {
         folder(d / "OPEN", 65534, 0755);
         folder(d / "OPEN/rororido", 65534, 0777);
         return d / "OPEN";
       },
       {}, "/OPEN/rororido: the state folder for recovery files may be written by others"},
      {"a file where it should be",
       [](const ScratchDir& d) {
         mkdir((d / "FILE").c_str(), 0777);
         WriteFileBytes(d / "FILE/rororido", "");
         return d / "FILE";
       },
       {}, "/FILE/rororido: the state folder for recovery files cannot be made"},
      {"none named", [](const ScratchDir&) { return std::string(); }, {"HOME="},
       "no state folder for recovery files: STATE_DIRECTORY, XDG_STATE_HOME and HOME name none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteBbsWithOldBulletins();
    // The bulletins may be written by anyone, their folder by root only.
    for (const std::string& f : kBulletinFiles) chmod(f.c_str(), 0666);
    ASSERT_EQ(chmod("MISC", 0755), 0);
    std::vector<std::string> env = c.env;
    env.push_back("XDG_STATE_HOME=" + c.plant(dir));
    const auto before = Snapshot(kBulletinFiles);
    BinaryRun check = RunBinary({.args = {"--check"}, .as_nobody = true, .env = env});
    if (check.exit_code == 127) GTEST_SKIP() << "nobody cannot reach the binary";
    BinaryRun run = RunBinary({.as_nobody = true, .env = env});
    if (c.named.empty()) {
      EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_NE(Snapshot(kBulletinFiles), before);
      struct stat st;
      ASSERT_EQ(stat((dir / "XDG/rororido").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(ListDir(dir / "XDG/rororido"), std::vector<std::string>{});
      EXPECT_NE(check.out.find("/MISC/LOGON1.ASC: there; rewritten in place: its folder cannot be written; its "
                               "recovery file goes in " + dir.Path() + "/XDG/rororido\n"),
                std::string::npos)
          << check.out;
    } else {
      EXPECT_EQ(run.exit_code, 5) << run.out << run.err;
      EXPECT_NE(run.out.find(ErrorLine(5)), std::string::npos) << run.out;
      EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
      EXPECT_EQ(Snapshot(kBulletinFiles), before);
      EXPECT_EQ(check.exit_code, 1) << check.out;
      EXPECT_NE(check.out.find("found: write BulletinName (RORORIDO.CFG line 2): "), std::string::npos)
          << check.out;
      EXPECT_NE(check.out.find(c.named), std::string::npos) << check.out;
    }
    EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
  }
}

// --- Files of other users under recovery names -----------------------------

// Removes the planted files of the real /tmp, whatever the test's end.
struct PlantedInTmp {
  std::vector<std::string> paths;
  ~PlantedInTmp() {
    for (const std::string& p : paths) unlink(p.c_str());
  }
};

// Another user's empty files named as recovery files once were (by device
// and inode) in /tmp and in TMPDIR, and named as they are now in the
// bulletins' and the settings' own group-writable folders: a run, a save
// of /C and --check behave as without them. The run and the save use a
// name of their own beside them, and --check names them without a finding.
TEST(PlantedRecoveryTest, AnotherUsersFilesUnderRecoveryNamesStopNothing) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root for another user's files";
  struct Outcome {
    int run, edit, check;
    std::string run_err, edit_err, cfg, check_found;
    std::map<std::string, std::string> bulletins;
  };
  PlantedInTmp tmp;
  auto session = [&](bool planted, Outcome& o) {
    ScratchDir dir;
    WriteBbsWithOldBulletins();
    LinkBulletins();
    EXPECT_EQ(link(kSettingsPath, "CFG.LNK"), 0);
    ASSERT_EQ(mkdir("TMP", 01777), 0);
    EXPECT_EQ(chmod("MISC", 02775), 0);
    if (planted) {
      std::vector<std::string> files = kBulletinFiles;
      files.push_back(kSettingsPath);
      for (const std::string& f : files) {
        for (const std::string& folder : {std::string("/tmp"), dir / "TMP"}) {
          const std::string path = folder + "/" + LegacyRecoveryName(f);
          WriteFileBytes(path, "");
          EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
          if (folder == "/tmp") tmp.paths.push_back(path);
        }
        const std::string beside = std::filesystem::path(f).parent_path().string();
        const std::string path = (beside.empty() ? "" : beside + "/") + RecoveryName(f);
        WriteFileBytes(path, "");
        EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
      }
    }
    const std::vector<std::string> env = {"TMPDIR=" + dir / "TMP"};
    BinaryRun check = RunBinary({.args = {"--check"}, .env = env});
    o.check = check.exit_code;
    std::istringstream lines(check.out);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("found: ")) o.check_found += line + "\n";
    if (planted) {
      EXPECT_NE(check.out.find("ignored: " + dir.Path() + "/MISC/.rororido-recovery-LOGON1.ASC: another user's "
                               "file under a recovery name, never applied\n"),
                std::string::npos)
          << check.out;
    }
    BinaryRun run = RunBinary({.env = env});
    o.run = run.exit_code;
    o.run_err = run.err;
    o.bulletins = Snapshot(kBulletinFiles);
    for (const std::string& f : kBulletinFiles) EXPECT_EQ(ReadFileBytes(f + ".LNK"), ReadFileBytes(f)) << f;
    BinaryRun edit = RunBinary({.args = {"/C"}, .input = "C\b\b07\rq", .env = env});
    o.edit = edit.exit_code;
    o.edit_err = edit.err;
    o.cfg = ReadFileBytes("CFG.LNK");
    if (planted) {
      // Left as they were, and no name of ours left beside them.
      EXPECT_EQ(ReadFileBytes("MISC/" + RecoveryName("LOGON1.ASC")), "");
      EXPECT_EQ(RecoveryFiles("MISC"),
                (std::vector<std::string>{".rororido-recovery-LOGON1.ANS", ".rororido-recovery-LOGON1.ASC",
                                          ".rororido-recovery-LOGON1.AVT"}));
      EXPECT_EQ(RecoveryFiles("."), std::vector<std::string>{".rororido-recovery-RORORIDO.CFG"});
    }
  };
  Outcome clean, planted;
  {
    SCOPED_TRACE("without them");
    session(false, clean);
  }
  {
    SCOPED_TRACE("with them");
    session(true, planted);
  }
  EXPECT_EQ(clean.run, 0);
  EXPECT_EQ(clean.edit, 0);
  EXPECT_EQ(planted.run, clean.run);
  EXPECT_EQ(planted.run_err, clean.run_err);
  EXPECT_EQ(planted.bulletins, clean.bulletins);
  EXPECT_EQ(planted.edit, clean.edit);
  EXPECT_EQ(planted.edit_err, clean.edit_err);
  EXPECT_EQ(planted.cfg, clean.cfg);
  EXPECT_EQ(planted.check, clean.check);
  EXPECT_EQ(planted.check_found, clean.check_found);
}

// --- The layout of a BBS group ----------------------------------------------

constexpr uid_t kRunner = 4242;       // a user of its own, in the BBS's group
constexpr gid_t kBbsGroup = 65534;    // nobody's primary group
constexpr uid_t kBbsUser = 65534;     // nobody, who is in that group
constexpr uid_t kOutsider = 1;        // daemon, who is not

// The binary run as the runner: its own user, in the BBS's group.
std::vector<std::string> AsRunner(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"--reuid=" + std::to_string(kRunner), "--regid=" + std::to_string(kRunner),
                                      "--groups=" + std::to_string(kBbsGroup), BinaryPathForNobody()};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// The bulletins of `owner` and the BBS's group, 664, in a group-writable
// folder; the rest readable by all.
void GroupLayout(uid_t owner) {
  ASSERT_EQ(chown("MISC", kBbsUser, kBbsGroup), 0);
  ASSERT_EQ(chmod("MISC", 02775), 0);
  for (const std::string& f : kBulletinFiles) {
    ASSERT_EQ(chown(f.c_str(), owner, kBbsGroup), 0);
    ASSERT_EQ(chmod(f.c_str(), 0664), 0);
  }
}

// The runner in the BBS's group, the bulletins of the BBS's user: each is
// replaced by rename (strace shows the renames and no recovery file), so a
// reader that takes no lock never sees one torn during 60 runs. Where the
// old owner would lose its write right, the bulletins stay in place and
// --check says why.
TEST(GroupLayoutTest, BulletinsOfTheBbsUserAreReplacedByRenameWhereNoRightIsLost) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root for the users of a BBS group";
  if (!Have("setpriv")) GTEST_SKIP() << "needs setpriv (util-linux) to run as a member of a group";
  const TestBbs versions[2] = {LongBbs(6000, 0), LongBbs(6000, 1)};
  const std::map<std::string, std::string> fresh[2] = {BulletinsOf(versions[0]), BulletinsOf(versions[1])};
  ScratchDir dir;
  WriteBbsWithOldBulletins(versions[0]);
  GroupLayout(kBbsUser);
  std::set<std::string> whole = {ReadFileBytes(kBulletinFiles[0]), fresh[0].at(kBulletinFiles[0]),
                                 fresh[1].at(kBulletinFiles[0])};
  const std::string setpriv = Which("setpriv");
  BinaryRun check = RunBinary({.program = setpriv, .args = AsRunner({"--check"})});
  if (check.exit_code == 127) GTEST_SKIP() << "the runner cannot reach the binary";
  EXPECT_NE(check.out.find("/MISC/LOGON1.ASC: there; replaced by rename\n"), std::string::npos) << check.out;
  if (const std::string strace = Which("strace"); !strace.empty()) {
    const std::string log = dir / "strace.log";
    std::vector<std::string> args = {"-f", "-qq", "-e", "trace=rename,renameat,renameat2,link,linkat", "-o", log,
                                     setpriv};
    for (const std::string& a : AsRunner({})) args.push_back(a);
    // LeakSanitizer cannot work under ptrace.
    const char* asan = getenv("ASAN_OPTIONS");
    BinaryRun traced = RunBinary(
        {.program = strace, .args = args, .env = {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"}});
    EXPECT_EQ(traced.exit_code, 0) << traced.out << traced.err;
    const std::string calls = ReadFileBytes(log);
    unlink(log.c_str());
    std::istringstream lines(calls);
    std::set<std::string> renamed;
    for (std::string line; std::getline(lines, line);)
      for (const char* name : {"\"LOGON1.ASC\"", "\"LOGON1.ANS\"", "\"LOGON1.AVT\""})
        if (line.find("rename") != std::string::npos && line.find(name) != std::string::npos) renamed.insert(name);
    EXPECT_EQ(renamed.size(), 3u) << calls;
    EXPECT_EQ(calls.find("rororido-recovery"), std::string::npos) << calls;
  } else {
    std::printf("strace is not installed: the renames are judged by the bulletins' inodes alone\n");
  }
  // A reader that takes no lock, looping while 60 runs replace the bulletin.
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, torn{0};
  std::thread reader([&] {
    while (!done) {
      std::string now = ReadFileBytes(kBulletinFiles[0]);
      ++reads;
      if (!whole.count(now)) ++torn;
    }
  });
  int failed = 0;
  for (int i = 0; i < 60; ++i) {
    WriteFileBytes(kSettingsPath, SettingsText(versions[i % 2].settings));
    struct stat before;
    stat(kBulletinFiles[0].c_str(), &before);
    BinaryRun run = RunBinary({.program = setpriv, .args = AsRunner({})});
    failed += run.exit_code != 0;
    struct stat after;
    stat(kBulletinFiles[0].c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino) << "run " << i << " wrote in place";
    EXPECT_EQ(after.st_uid, kRunner);
    EXPECT_EQ(after.st_gid, kBbsGroup);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
  }
  done = true;
  reader.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 0);
  // The old owner would lose its write right: in place, and said so.
  ScratchDir other;
  WriteBbsWithOldBulletins();
  GroupLayout(kOutsider);
  struct stat before;
  stat(kBulletinFiles[0].c_str(), &before);
  check = RunBinary({.program = setpriv, .args = AsRunner({"--check"})});
  EXPECT_NE(check.out.find("/MISC/LOGON1.ASC: there; rewritten in place: owned by daemon, whose write right "
                           "would be lost\n"),
            std::string::npos)
      << check.out;
  BinaryRun run = RunBinary({.program = setpriv, .args = AsRunner({})});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  struct stat after;
  stat(kBulletinFiles[0].c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, kOutsider);
  EXPECT_NE(ReadFileBytes(kBulletinFiles[0]), "old plain\r\n");
  // Nor where the file is set-user-id, or its folder sticky.
  GroupLayout(kBbsUser);
  ASSERT_EQ(chmod(kBulletinFiles[1].c_str(), 04664), 0);
  ASSERT_EQ(chmod("MISC", 03775), 0);
  check = RunBinary({.program = setpriv, .args = AsRunner({"--check"})});
  EXPECT_NE(check.out.find("/MISC/LOGON1.ASC: there; rewritten in place: owned by nobody in a sticky folder, "
                           "where it cannot be replaced\n"),
            std::string::npos)
      << check.out;
  ASSERT_EQ(chmod("MISC", 02775), 0);
  check = RunBinary({.program = setpriv, .args = AsRunner({"--check"})});
  EXPECT_NE(check.out.find("/MISC/LOGON1.ANS: there; rewritten in place: owned by nobody and set-user-id\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("/MISC/LOGON1.ASC: there; replaced by rename\n"), std::string::npos) << check.out;
}

// --- Break during the overwrite ----------------------------------------------

// SIGTERM at random moments of 100 runs over hard-linked bulletins of some
// 3 MB: once the first old byte is overwritten, Break waits for the end of
// the rewrite, so every bulletin is old or new as it lies on the disk,
// with no later run needed.
TEST(BreakInPlaceTest, SigtermDuringARewriteInPlaceLeavesEveryBulletinOldOrNew) {
  const TestBbs versions[2] = {LongBbs(32000, 0), LongBbs(32000, 1)};
  const std::map<std::string, std::string> fresh[2] = {BulletinsOf(versions[0]), BulletinsOf(versions[1])};
  ASSERT_GT(fresh[0].at(kBulletinFiles[1]).size(), size_t{3} << 20);
  // On tmpfs, where syncs cost nothing, the overwrites are a good part of
  // each run.
  struct stat shm;
  ScratchDir dir(stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp");
  WriteBbsWithOldBulletins(versions[0]);
  LinkBulletins();
  long start = NowUs();
  {
    Child child({});
    ASSERT_EQ(child.Wait(), 0);
  }
  const long span = std::max(NowUs() - start, 1000L);
  std::mt19937 random(20270104);
  std::map<std::string, std::string> now = Snapshot(kBulletinFiles);
  int broken = 0;
  for (int i = 0; i < 100; ++i) {
    const int v = i % 2;
    WriteFileBytes(kSettingsPath, SettingsText(versions[v].settings));
    long delay = std::uniform_int_distribution<long>(0, span)(random);
    int code;
    {
      Child child({});
      ASSERT_TRUE(child.Await(&Child::CatchesBreak));
      SleepUs(delay);
      kill(child.pid, SIGTERM);
      code = child.Wait();
    }
    ASSERT_TRUE(code == 0 || code == 255) << "run " << i << " ended with " << code;
    broken += code == 255;
    for (const std::string& f : kBulletinFiles) {
      std::string content = ReadFileBytes(f);
      ASSERT_TRUE(content == now[f] || content == fresh[v].at(f))
          << f << " after SIGTERM at " << delay << " us of run " << i << ": " << content.size() << " bytes";
      now[f] = content;
    }
  }
  RecordProperty("ended by Break", broken);
  EXPECT_GT(broken, 0);
}

// --- File systems on loop devices --------------------------------------------

// A file system image mounted on a folder, in the test's own mount
// namespace; its loop devices detached at the end.
class LoopImage {
 public:
  LoopImage(const std::string& type, const std::string& mkfs, const std::string& size_kib,
            const std::string& point)
      : point_(point), type_(type) {
    if (getuid() != 0) {
      why_ = "needs root for loop devices and mounts";
      return;
    }
    if (!Have(mkfs.substr(0, mkfs.find(' ')).c_str()) || !Have("losetup")) {
      why_ = "needs " + mkfs.substr(0, mkfs.find(' ')) + " and losetup";
      return;
    }
    if (!OwnMountNamespace()) {
      why_ = std::string("no mount namespace of our own: ") + std::strerror(errno);
      return;
    }
    char tmpl[] = "/tmp/rororido-image-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) {
      why_ = "no image file";
      return;
    }
    close(fd);
    image_ = tmpl;
    std::string out;
    if (!Shell("truncate -s " + size_kib + "K " + image_ + " && " + mkfs + " -q " + image_, &out)) {
      why_ = "cannot make the file system: " + out;
      return;
    }
    mkdir(point_.c_str(), 0777);
    if (!Attach(&out)) why_ = "no loop device here: " + out;
  }
  ~LoopImage() {
    if (mounted_) umount2(point_.c_str(), MNT_DETACH);
    if (!device_.empty()) Shell("losetup -d " + device_);
    if (!image_.empty()) unlink(image_.c_str());
  }
  // Empty where the image is mounted; else why it is not.
  const std::string& Why() const { return why_; }
  // Mounted again, on another loop device.
  bool Remount(std::string* out) {
    umount2(point_.c_str(), 0);
    mounted_ = false;
    std::string old = device_;
    bool ok = Attach(out);
    Shell("losetup -d " + old);
    return ok;
  }

 private:
  bool Attach(std::string* out) {
    if (!Shell("losetup --find --show " + image_, out)) return false;
    device_ = out->substr(0, out->find('\n'));
    if (mount(device_.c_str(), point_.c_str(), type_.c_str(), 0, nullptr) != 0) {
      *out = std::strerror(errno);
      return false;
    }
    mounted_ = true;
    chmod(point_.c_str(), 0777);
    return true;
  }
  std::string point_, type_, image_, device_, why_;
  bool mounted_ = false;
};

// Fills the file system of `folder` but for `room` bytes.
void FillLeaving(const std::string& folder, int64_t room) {
  struct statvfs fs;
  ASSERT_EQ(statvfs(folder.c_str(), &fs), 0);
  int64_t free = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_bsize);
  ASSERT_GT(free, room);
  int fd = open((folder + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  for (int64_t left = free - room; left > 0; left -= static_cast<int64_t>(block.size()))
    if (write(fd, block.data(), static_cast<size_t>(std::min<int64_t>(left, 4096))) <= 0) break;
  fsync(fd);
  close(fd);
}

// ext2 reserves no room (no fallocate): the file is grown to its new length
// first and cut back when that fails. With room for the recovery file but
// not also for the growth: 101, the old bulletins byte for byte, no
// recovery file left. With room enough: the new bulletins.
TEST(LoopImageTest, AFullDiskWithoutReservationsKeepsTheOldBulletins) {
  ScratchDir dir;
  LoopImage image("ext2", "mkfs.ext2 -m 0", "2048", dir / "MISC");
  if (!image.Why().empty()) GTEST_SKIP() << image.Why();
  const TestBbs big = LongBbs(2000);
  const std::map<std::string, std::string> fresh = BulletinsOf(big);
  const int64_t bulletin = static_cast<int64_t>(fresh.at(kBulletinFiles[0]).size());
  ASSERT_GT(bulletin, 150 * 1024);
  WriteBbsWithOldBulletins(big);
  TestBbs small_one = big;
  small_one.settings.CallerCount = "6";
  WriteFileBytes(kSettingsPath, SettingsText(small_one.settings));
  {
    BinaryRun small = RunBinary({});
    ASSERT_EQ(small.exit_code, 0) << small.err;
  }
  ASSERT_LT(ReadFileBytes(kBulletinFiles[0]).size(), 2 * 1024u);
  LinkBulletins();
  WriteFileBytes(kSettingsPath, SettingsText(big.settings));
  FillLeaving("MISC", bulletin * 3 / 2);
  const auto before = Snapshot(kBulletinFiles);
  BinaryRun run = RunBinary({});
  EXPECT_EQ(run.exit_code, 101) << run.out << run.err;
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_TRUE(Snapshot(kBulletinFiles) == before);
  EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
  ASSERT_EQ(unlink("MISC/FILLER"), 0);
  run = RunBinary({});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  for (const std::string& f : kBulletinFiles) {
    EXPECT_TRUE(ReadFileBytes(f) == fresh.at(f)) << f;
    EXPECT_TRUE(ReadFileBytes(f + ".LNK") == fresh.at(f)) << f;
  }
  EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
}

// A run killed while it overwrote a hard-linked LOGON1.ASC left its
// recovery file (planted here as it leaves it) and a torn bulletin. The
// sysop deletes the bulletin and saves RORORIDO.CFG by rename, and ext4
// gives the new settings file the freed inode: the settings are never
// touched, --check names the recovery file, and once a run has written
// LOGON1.ASC anew, the recovery file goes. Then the same for a torn
// bulletin whose image is mounted again on another loop device: the next
// run finishes the rewrite, with one line, and no recovery file is left.
TEST(LoopImageTest, ARecoveryFileKeepsToItsOwnFileAcrossInodeReuseAndMounts) {
  ScratchDir dir;
  LoopImage image("ext4", "mkfs.ext4", "16384", dir / "BBS");
  if (!image.Why().empty()) GTEST_SKIP() << image.Why();
  const std::map<std::string, std::string> fresh = BulletinsOf(TestBbs());
  ASSERT_EQ(chdir("BBS"), 0);
  WriteBbsWithOldBulletins();
  LinkBulletins();
  const std::string asc = kBulletinFiles[0];
  const std::string recovery = "MISC/" + RecoveryName(asc);
  auto plant_torn = [&] {
    const std::string& content = fresh.at(asc);
    WriteFileBytes(recovery, RecoveryFileBytes({.target = asc, .content = content}));
    ASSERT_EQ(chmod(recovery.c_str(), 0600), 0);
    std::string torn = ReadFileBytes(asc);
    torn.replace(0, 5, content.substr(0, 5));
    int fd = open(asc.c_str(), O_WRONLY);
    ASSERT_EQ(write(fd, torn.data(), torn.size()), static_cast<ssize_t>(torn.size()));
    close(fd);
  };
  plant_torn();
  struct stat st;
  ASSERT_EQ(stat(asc.c_str(), &st), 0);
  const ino_t freed = st.st_ino;
  ASSERT_EQ(unlink(asc.c_str()), 0);
  ASSERT_EQ(unlink((asc + ".LNK").c_str()), 0);
  // An editor that saves by rename, given the freed inode.
  const std::string settings = ReadFileBytes(kSettingsPath);
  bool reused = false;
  std::vector<std::string> tries;
  for (int i = 0; i < 200 && !reused; ++i) {
    const std::string name = "MISC/SAVE" + std::to_string(i);
    WriteFileBytes(name, settings);
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    reused = st.st_ino == freed;
    if (reused) ASSERT_EQ(rename(name.c_str(), kSettingsPath), 0);
    else tries.push_back(name);
  }
  for (const std::string& name : tries) unlink(name.c_str());
  if (!reused) GTEST_SKIP() << "ext4 gave the freed inode to none of 200 new files";
  BinaryRun check = RunBinary({.args = {"--check"}});
  EXPECT_NE(check.out.find("found: " + dir.Path() + "/BBS/" + recovery + ": waits to finish a rewrite of " +
                           dir.Path() + "/BBS/" + asc + ", which is not there: never applied; remove"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(ReadFileBytes(kSettingsPath), settings);
  BinaryRun run = RunBinary({});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(ReadFileBytes(kSettingsPath), settings);
  EXPECT_EQ(ReadFileBytes(asc), fresh.at(asc));
  EXPECT_FALSE(PathExists(recovery));
  EXPECT_NE(run.err.find("is not there"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("made for an earlier file"), std::string::npos) << run.err;
  // Torn again, and the image mounted on another loop device.
  WriteOldBulletins();
  ASSERT_EQ(link(asc.c_str(), (asc + ".LNK").c_str()), 0);
  plant_torn();
  ASSERT_EQ(stat(asc.c_str(), &st), 0);
  const dev_t device = st.st_dev;
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  std::string out;
  ASSERT_TRUE(image.Remount(&out)) << out;
  ASSERT_EQ(chdir("BBS"), 0);
  ASSERT_EQ(stat(asc.c_str(), &st), 0);
  EXPECT_NE(st.st_dev, device);
  run = RunBinary({});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "rororido: " + dir.Path() + "/BBS/" + asc + ": finished an interrupted rewrite from " + dir.Path() + "/BBS/" +
                         recovery + "\n");
  EXPECT_EQ(ReadFileBytes(asc), fresh.at(asc));
  EXPECT_EQ(ReadFileBytes(asc + ".LNK"), fresh.at(asc));
  EXPECT_EQ(RecoveryFiles("MISC"), std::vector<std::string>{});
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
}

// A folder with chattr +a takes new names but never lets them be renamed
// or removed: nothing is named there. The bulletins are rewritten in place
// with their recovery files in the state folder, run after run, and the
// folder holds the same names as before; --check says why.
TEST(LoopImageTest, AnAppendOnlyFolderIsGivenNoNameItCouldNotTakeBack) {
  ScratchDir dir;
  LoopImage image("ext4", "mkfs.ext4", "8192", dir / "MISC");
  if (!image.Why().empty()) GTEST_SKIP() << image.Why();
  WriteBbsWithOldBulletins();
  std::string out;
  if (!Shell("chattr +a MISC", &out)) GTEST_SKIP() << "no chattr +a here: " << out;
  struct Unlocked {
    ~Unlocked() { Shell("chattr -a MISC"); }
  } unlocked;
  const std::vector<std::string> names = ListDir("MISC");
  BinaryRun check = RunBinary({.args = {"--check"}});
  EXPECT_NE(check.out.find("/MISC/LOGON1.ASC: there; rewritten in place: its folder is append-only: nothing made "
                           "there could be renamed or removed; its recovery file goes in "),
            std::string::npos)
      << check.out;
  for (int i = 0; i < 3; ++i) {
    BinaryRun run = RunBinary({});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(ListDir("MISC"), names);
  }
  EXPECT_NE(ReadFileBytes(kBulletinFiles[0]), "old plain\r\n");
}

}  // namespace
