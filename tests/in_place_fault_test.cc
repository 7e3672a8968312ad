// The real binary where a rewrite in place meets a full disk, a recovery
// file it must not trust, Break in a read without end, ACLs and extended
// attributes that a rename would drop, and a live hidden file of a run it
// cannot see (another PID namespace).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "testing/child_process.h"
#include "testing/fault_fixture.h"
#include "testing/recovery_builder.h"

namespace {

// Fills the file system of `folder` to the last byte.
void Fill(const std::string& folder) {
  int fd = open((folder + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, "f", 1) > 0) {
  }
  close(fd);
}

// A tmpfs full to the last byte: a rewrite in place of hard-linked
// bulletins (a large CallerCount) and of a hard-linked settings file ends
// with 101 naming the full folder, every file as it was, byte for byte.
TEST(InPlaceDiskFullTest, AFullDiskDuringARewriteInPlaceKeepsTheOldContent) {
  if (getuid() != 0 || !OwnMountNamespace()) GTEST_SKIP() << "needs root for a tmpfs";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
  };
  for (const Case& c : {Case{"bulletins", {}, ""}, Case{"the editor", {"/C"}, "C\b\b07\rq"}}) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_EQ(mkdir("MISC", 0777), 0);
    ASSERT_EQ(mkdir("CFG", 0777), 0);
    ASSERT_EQ(mount("tmpfs", "MISC", "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    ASSERT_EQ(mount("tmpfs", "CFG", "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    TestBbs bbs;
    std::vector<LastOnRecord> callers;
    for (int i = 0; i < 400; ++i) callers.push_back(bbs.callers[static_cast<size_t>(i) % bbs.callers.size()]);
    bbs.callers = callers;
    bbs.settings.CallerCount = "399";
    WriteBbsWithOldBulletins(bbs);
    WriteFileBytes("CFG/RORORIDO.CFG", ReadFileBytes(kSettingsPath));
    ASSERT_EQ(unlink(kSettingsPath), 0);
    ASSERT_EQ(symlink("CFG/RORORIDO.CFG", kSettingsPath), 0);
    ASSERT_EQ(link("CFG/RORORIDO.CFG", "CFG/LINK.CFG"), 0);
    for (const std::string& f : kBulletinFiles) {
      ASSERT_EQ(link(f.c_str(), (f + ".LNK").c_str()), 0);
    }
    std::vector<std::string> files = kBulletinFiles;
    files.push_back("CFG/RORORIDO.CFG");
    const auto before = Snapshot(files);
    Fill("MISC");
    Fill("CFG");
    BinaryRun run = RunBinary({.args = c.args, .input = c.keys});
    EXPECT_EQ(run.exit_code, 101) << run.out << run.err;
    // The place that is full is named: the folder of the recovery file.
    const std::string full = dir / (c.args.empty() ? "MISC" : "CFG");
    EXPECT_NE(run.err.find(" " + full + ": No space left on device (the recovery file of " + full + "/"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Snapshot(files), before);
    EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
    EXPECT_EQ(TemporaryFiles("CFG"), std::vector<std::string>{});
    umount2("MISC", MNT_DETACH);
    umount2("CFG", MNT_DETACH);
  }
}

// Recovery files planted beside a hard-linked bulletin. A proved one is
// finished by a run (a line on standard error) and read by the preview;
// any other is never written into the bulletin and never stops a command:
// an incomplete or stale one of ours is removed by the run (the stale one
// with a line), one of ours not to be trusted is named and left, and
// another user's is left without a word.
TEST(RecoveryFileTest, OnlyAProvedRecoveryFileIsEverWrittenIntoItsTarget) {
  const std::string kTarget = "MISC/LOGON1.ASC";
  const std::string kPlanted = "planted new bulletin\r\n";
  enum class Kind { kProved, kIncomplete, kOthers, kWritable, kLink, kOtherFile, kFolder };
  struct Case {
    const char* what;
    Kind kind;
    bool root_only;
    bool removed;      // by the run
    const char* said;  // by the run, on standard error; null: nothing
  };
  for (const Case& c : {Case{"proved", Kind::kProved, false, true, "finished an interrupted rewrite"},
                        Case{"incomplete", Kind::kIncomplete, false, true, nullptr},
                        Case{"another user's", Kind::kOthers, true, false, nullptr},
                        Case{"writable by others", Kind::kWritable, false, false, "may be written by others"},
                        Case{"a symbolic link", Kind::kLink, false, false, "not a regular file"},
                        Case{"made for another file", Kind::kOtherFile, false, true, "made for an earlier file"},
                        Case{"a folder", Kind::kFolder, false, false, "not a regular file"}}) {
    if (c.root_only && getuid() != 0) continue;
    SCOPED_TRACE(c.what);
    for (bool preview : {true, false}) {
      SCOPED_TRACE(preview ? "preview" : "run");
      ScratchDir dir;
      WriteBbsWithOldBulletins();
      for (const std::string& f : kBulletinFiles) {
        ASSERT_EQ(link(f.c_str(), (f + ".LNK").c_str()), 0);
      }
      const std::string old = ReadFileBytes(kTarget);
      const std::string name = "MISC/" + RecoveryName(kTarget);
      std::string bytes = RecoveryFileBytes({.target = kTarget, .content = kPlanted, .old_content = old,
                                             .other = c.kind == Kind::kOtherFile ? 1 : 0});
      if (c.kind == Kind::kIncomplete) bytes = std::string(256, '\0') + kPlanted;
      if (c.kind == Kind::kLink) {
        WriteFileBytes("ELSEWHERE", bytes);
        ASSERT_EQ(symlink("../ELSEWHERE", name.c_str()), 0);
      } else if (c.kind == Kind::kFolder) {
        ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
      } else {
        WriteFileBytes(name, bytes);
        ASSERT_EQ(chmod(name.c_str(), c.kind == Kind::kWritable ? 0666 : 0600), 0);
      }
      if (c.kind == Kind::kOthers) {
        ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
      }
      BinaryRun run = RunBinary({.args = preview ? std::vector<std::string>{"--preview", "--plain", kTarget}
                                                 : std::vector<std::string>{}});
      if (preview) {
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.out.find(c.kind == Kind::kProved ? "planted new bulletin" : "old plain"),
                  std::string::npos)
            << run.out;
        const bool named = c.kind == Kind::kProved || (c.said && !c.removed);
        EXPECT_EQ(run.err.find(name.substr(5)) != std::string::npos, named) << run.err;
        EXPECT_EQ(ReadFileBytes(kTarget), old);
        EXPECT_TRUE(PathExists(name));
        continue;
      }
      EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
      if (c.said) {
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(name.substr(5)), std::string::npos) << run.err;
      } else {
        EXPECT_EQ(run.err, "");
      }
      EXPECT_EQ(PathExists(name), !c.removed);
      if (c.removed) {
        EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
      }
      // The run's own bulletin, whatever was planted.
      EXPECT_NE(ReadFileBytes(kTarget), old);
      EXPECT_NE(ReadFileBytes(kTarget), kPlanted);
      EXPECT_EQ(ReadFileBytes(kTarget + ".LNK"), ReadFileBytes(kTarget));
    }
  }
}

// A settings file of 1 TiB (sparse), whose first line has no end: SIGINT,
// SIGTERM and SIGHUP while it is read end the run with 255 at once, and the
// check, which starts no console, likewise.
TEST(LongReadBreakTest, BreakDuringTheReadOfAHugeSettingsFileEndsWith255) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--check"}})
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(sig) + (args.empty() ? " run" : " check"));
    ScratchDir dir;
    TestBbs().Write();
    int fd = open(kSettingsPath, O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    if (ftruncate(fd, off_t{1} << 40) != 0) {
      close(fd);
      GTEST_SKIP() << "no sparse file of 1 TiB here";
    }
    close(fd);
    Child child(args);
    ASSERT_TRUE(child.Await(&Child::CatchesBreak));
    // Well into the read: the file is open and read from.
    usleep(200 * 1000);
    kill(child.pid, sig);
    EXPECT_EQ(child.Wait(), 255);
  }
}

std::string Attributes(const std::string& path) {
  std::string acl, attrs;
  EXPECT_TRUE(Shell("getfacl -c " + path, &acl)) << acl;
  EXPECT_TRUE(Shell("getfattr -d -m 'user\\.' " + path, &attrs)) << attrs;
  return acl + attrs;
}

bool ReadableByNobody(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = open(path.c_str(), O_RDONLY);
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Bulletins replaced by rename keep their access ACL (the BBS user's entry,
// group::---), their user.* attributes and a set-user-id bit: the BBS user
// can still read them, and nobody else gains access.
TEST(AttributeTest, ARenamedBulletinKeepsItsAclAttributesAndModeBits) {
  if (getuid() != 0) GTEST_SKIP() << "needs root for the BBS user";
  ScratchDir dir;
  WriteBbsWithOldBulletins();
  ASSERT_EQ(chmod("MISC", 0755), 0);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  const std::string asc = "MISC/LOGON1.ASC", ans = "MISC/LOGON1.ANS";
  ASSERT_EQ(chmod(asc.c_str(), 0600), 0);
  std::string out;
  if (!Shell("setfacl -m u:65534:r,g::- " + asc, &out) ||
      !Shell("setfattr -n user.bbs -v kept " + asc, &out))
    GTEST_SKIP() << "no ACLs or user attributes here: " << out;
  ASSERT_EQ(chmod(ans.c_str(), 04640), 0);
  struct stat st;
  ASSERT_EQ(stat(asc.c_str(), &st), 0);
  const ino_t old_inode = st.st_ino;
  const std::string before = Attributes(asc);
  ASSERT_TRUE(ReadableByNobody(asc));
  BinaryRun run = RunBinary({});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(stat(asc.c_str(), &st), 0);
  EXPECT_NE(st.st_ino, old_inode);  // replaced, not rewritten in place
  EXPECT_NE(ReadFileBytes(asc), "old plain\r\n");
  EXPECT_EQ(Attributes(asc), before);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the ACL's mask, as before
  EXPECT_TRUE(ReadableByNobody(asc));
  ASSERT_EQ(stat(ans.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 04640u);
}

// An attribute the run may not set on a new file (security.*, for a user
// who is not root): the bulletin is written in place, the attribute kept.
TEST(AttributeTest, AnAttributeThatCannotBeCarriedMeansARewriteInPlace) {
  if (getuid() != 0) GTEST_SKIP() << "needs root for security attributes";
  ScratchDir dir;
  WriteBbsWithOldBulletins();
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  std::string out;
  for (const char* f : {".", "MISC", "DATA", "MAILER"}) {
    ASSERT_EQ(chmod(f, 0777), 0);
  }
  const std::string asc = "MISC/LOGON1.ASC";
  if (!Shell("setfattr -n security.bbs -v kept " + asc, &out)) GTEST_SKIP() << out;
  for (const std::string& f : kBulletinFiles) {
    ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chown("MISC", 65534, 65534), 0);
  struct stat st;
  ASSERT_EQ(stat(asc.c_str(), &st), 0);
  const ino_t old_inode = st.st_ino;
  BinaryRun run = RunBinary({.as_nobody = true});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  ASSERT_EQ(stat(asc.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, old_inode);
  EXPECT_NE(ReadFileBytes(asc), "old plain\r\n");
  EXPECT_TRUE(Shell("getfattr -n security.bbs " + asc, &out)) << out;
}

// A hidden file of a run in another PID namespace (its pid unknown here)
// is alive while its lock is held: a run beside it leaves it; once the
// lock is gone (and the file is old), the next run sweeps it.
TEST(SweepNamespaceTest, AHiddenFileOfALiveRunElsewhereIsNeverSwept) {
  ScratchDir dir;
  WriteBbsWithOldBulletins();
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  // A pid that no process here has.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string hidden =
      "MISC/.rororido-" + std::string(host) + "-" + std::to_string(gone) + "-live0000.tmp";
  WriteFileBytes(hidden, "a bulletin being written elsewhere");
  const timespec old[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, hidden.c_str(), old, 0), 0);
  // The other run: a process in its own PID namespace holding the lock.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  std::string command = "exec unshare --pid --fork flock -x " + hidden +
                        " sh -c 'echo > /dev/fd/" + std::to_string(ready[1]) + "; read x <&" +
                        std::to_string(done[0]) + "'";
  pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    close(done[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  close(done[0]);
  char byte;
  if (read(ready[0], &byte, 1) != 1) {
    close(done[1]);
    waitpid(holder, nullptr, 0);
    GTEST_SKIP() << "no PID namespace here";
  }
  BinaryRun run = RunBinary({});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(PathExists(hidden));
  EXPECT_NE(ReadFileBytes("MISC/LOGON1.ASC"), "old plain\r\n");
  close(done[1]);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  run = RunBinary({});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(PathExists(hidden));
}

}  // namespace
