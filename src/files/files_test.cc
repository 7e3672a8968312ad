// The file layer on a real file system in a scratch folder: path mapping,
// line and number reads, error codes, whole-file replacement under every
// single failing host call, appends, record files, and the unprivileged
// cases run in a child process as nobody.
#include "files/files.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "testing/host_fault.h"
#include "testing/support.h"

namespace {

struct stat StatOf(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

bool HasTemporaryFile(const std::string& dir) {
  for (const std::string& name : ListDir(dir))
    if (name.rfind(kTemporaryPrefix, 0) == 0) return true;
  return false;
}

// The text of a file of many CR LF lines, large enough to need several
// host writes.
std::string ManyLines(char fill, int lines = 3000) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += std::to_string(i) + std::string(60, fill) + "\r\n";
  return text;
}

void WriteWhole(const std::string& name, const std::string& text) {
  TextFile f;
  f.Assign(name);
  f.Create();
  for (size_t at = 0; at < text.size(); at += 1000) f.Write(std::string_view(text).substr(at, 1000));
  f.Commit();
}

std::vector<std::string> ReadLines(const std::string& name, int count) {
  TextFile f;
  f.Assign(name);
  f.OpenRead();
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(f.ReadWholeLine());
  f.Close();
  return lines;
}

// Runs fn in a child process as uid/gid 65534 and gives how it ended: 0 when
// it returned, the run-time error's code, 250 for any other ending, -1 when
// the child could not become nobody.
int AsNobody(const std::function<void()>& fn) {
  const std::string state = NobodyStateHome();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(249);
    Ending e = RunCommand(fn);
    _exit(e.kind == Ending::kReturned ? 0 : e.kind == Ending::kRunError ? e.code : 250);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return 251;
  return WEXITSTATUS(status) == 249 ? -1 : WEXITSTATUS(status);
}

#define REQUIRE_ROOT() \
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to run a child as nobody"

// --- Paths ----------------------------------------------------------------

TEST(FilesTest, MapPathTranslatesDosPathsAndMatchesCase) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("RG", 0755), 0);
  ASSERT_EQ(mkdir("RG/DATA", 0755), 0);
  WriteFileBytes("RG/DATA/LASTON.DAT", "");
  ASSERT_EQ(mkdir("dup", 0755), 0);
  for (const char* name : {"abc", "Abc", "ABC"}) WriteFileBytes(std::string("dup/") + name, "");
  std::string abs = dir.Path();
  std::string abs_dos = abs;
  for (char& c : abs_dos)
    if (c == '/') c = '\\';
  std::string long_name(120, 'n');

  struct Case {
    std::string dos;
    std::string host;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"RG\\DATA\\LASTON.DAT", "RG/DATA/LASTON.DAT"},
           {"rg\\data\\laston.dat", "RG/DATA/LASTON.DAT"},
           {"Rg/DaTa/LastOn.Dat", "RG/DATA/LASTON.DAT"},
           {"RG\\\\DATA\\\\\\LASTON.DAT", "RG/DATA/LASTON.DAT"},
           {"RG//DATA/", "RG/DATA/"},
           {"C:" + abs_dos + "\\rg\\DATA", abs + "/RG/DATA"},
           {"c:" + abs + "/rg", abs + "/RG"},
           {"C:\\RG\\DATA", "/RG/DATA"},
           {"C:" + std::string("\\LASTON.DAT"), "/LASTON.DAT"},
           {"\\LASTON.DAT", "/LASTON.DAT"},
           {"c:rg", "RG"},
           {"", ""},
           {"./rg/../rg/data", "./RG/../RG/DATA"},
           {"rg\\NewFile.ASC", "RG/NewFile.ASC"},
           {"NoDir\\rg\\laston.dat", "NoDir/rg/laston.dat"},
           {"/no/such/Dir", "/no/such/Dir"},
           {"dup\\abc", "dup/abc"},
           {"dup\\ABC", "dup/ABC"},
           {"dup\\aBc", "dup/ABC"},
           {"rg\\" + long_name, "RG/" + long_name},
       }) {
    EXPECT_EQ(MapPath(c.dos), c.host) << c.dos;
  }
}

TEST(FilesTest, CreateReplacesCaseMatchAndNewFileKeepsItsSpelling) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("MISC", 0755), 0);
  WriteFileBytes("MISC/LOGON1.ASC", "old");
  WriteWhole("misc\\logon1.asc", "new");
  WriteWhole("misc\\Logon1.Ans", "ansi");
  EXPECT_EQ(ListDir("MISC"), (std::vector<std::string>{"LOGON1.ASC", "Logon1.Ans"}));
  EXPECT_EQ(ReadFileBytes("MISC/LOGON1.ASC"), "new");
  EXPECT_EQ(ReadFileBytes("MISC/Logon1.Ans"), "ansi");
  EXPECT_TRUE(FileExists("c:misc\\LOGON1.asc"));
}

// --- Reading --------------------------------------------------------------

TEST(FilesTest, NumberReadForms) {
  struct Case {
    std::string text;
    int32_t value;
    int code;  // 0 when the read succeeds
  };
  std::string zeros32(32, '0');
  for (const Case& c : std::initializer_list<Case>{
           {"6", 6, 0},
           {" 6 ", 6, 0},
           {"\t6\r\n", 6, 0},
           {"+6", 6, 0},
           {"06", 6, 0},
           {"-6", -6, 0},
           {"$0A", 10, 0},
           {"$0a", 10, 0},
           {"-$1", -1, 0},
           {"+$ff", 255, 0},
           {"65535", 65535, 0},
           {"2147483647", 2147483647, 0},
           {"2147483648", 0, 106},
           {"-2147483648", 0, 106},
           {"$FFFFFFFF", -1, 0},
           {"$000000001", 1, 0},
           {"$100000000", 0, 106},
           {"6a", 0, 106},
           {"abc", 0, 106},
           {"Y", 0, 106},
           {"-", 0, 106},
           {"+", 0, 106},
           {"$", 0, 106},
           {"-$", 0, 106},
           {"$-1", 0, 106},
           {"+-6", 0, 106},
           {"6.0", 0, 106},
           {"", 0, 0},
           {"\r\n\r\n \t\r\n", 0, 0},
           {"\x1A" "6", 0, 0},
           {"  \x1A" "6", 0, 0},
           {"6\x1A" "7", 6, 0},
           {"6\r\n7", 6, 0},
           {zeros32 + "abc", 0, 0},                // only 32 bytes looked at
           {std::string(31, '0') + "7xyz", 7, 0},
           {"1" + zeros32, 0, 106},                 // its first 32 bytes overflow
           {"\r\n7\r\n", 7, 0},                     // an empty line is passed over
           {"\r\nY\r\n", 0, 106},
       }) {
    ScratchDir dir;
    WriteFileBytes("N.TXT", c.text);
    TextFile f;
    f.Assign("N.TXT");
    int32_t value = -999;
    Ending e = RunCommand([&] {
      f.OpenRead();
      value = f.ReadNumber();
    });
    if (c.code == 0) {
      EXPECT_EQ(e.kind, Ending::kReturned) << EscapeForLog(c.text) << " " << e.detail;
      EXPECT_EQ(value, c.value) << EscapeForLog(c.text);
    } else {
      EXPECT_EQ(e.kind, Ending::kRunError) << EscapeForLog(c.text);
      EXPECT_EQ(e.code, c.code) << EscapeForLog(c.text);
    }
  }
}

TEST(FilesTest, NumberReadLeavesTheRestOfTheLineAndCallerKeepsLow16Bits) {
  ScratchDir dir;
  WriteFileBytes("N.TXT", "  65535 rest\r\nY\r\n");
  TextFile f;
  f.Assign("N.TXT");
  f.OpenRead();
  EXPECT_EQ(static_cast<int16_t>(f.ReadNumber()), -1);
  EXPECT_EQ(f.ReadWholeLine(), " rest");
  EXPECT_EQ(f.ReadWholeLine(), "Y");
  EXPECT_EQ(f.ReadNumber(), 0);
  f.Close();
}

TEST(FilesTest, WholeLineReads) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  std::string lf_lines;
  for (int i = 0; i < 60; ++i) lf_lines += "line\n";
  std::string x300(300, 'x');
  for (const Case& c : std::initializer_list<Case>{
           {"CR LF", "ab\r\ncd\r\n", {"ab", "cd", "", ""}},
           {"CR only", "ab\rcd\r", {"ab", "cd", "", ""}},
           {"one LF after CR belongs to the end", "ab\r\n\ncd\r\n", {"ab", "\ncd", "", ""}},
           {"CR CR is an empty line", "ab\r\rcd", {"ab", "", "cd", ""}},
           {"LF only is one long line", lf_lines, {lf_lines.substr(0, 255), "", ""}},
           {"1A ends the file", "ab\x1A" "cd\r\nef\r\n", {"ab", "", ""}},
           {"1A at a line start", "ab\r\n\x1A" "cd\r\n", {"ab", "", ""}},
           {"300 bytes cut at 255", x300 + "\r\nnext\r\n", {std::string(255, 'x'), "next", ""}},
           {"exactly 255", std::string(255, 'y') + "\r\nz", {std::string(255, 'y'), "z", ""}},
           {"no final line end", "ab\r\nlast", {"ab", "last", ""}},
           {"empty file", "", {"", ""}},
           {"high and control bytes are data", "\x01\xB3\xFF\t\r\n", {"\x01\xB3\xFF\t", ""}},
       }) {
    ScratchDir dir;
    WriteFileBytes("L.TXT", c.text);
    EXPECT_EQ(ReadLines("L.TXT", static_cast<int>(c.lines.size())), c.lines) << c.what;
  }
}

TEST(FilesTest, LineReadWithoutSkipContinuesTheLongLine) {
  ScratchDir dir;
  WriteFileBytes("L.TXT", std::string(255, 'a') + std::string(45, 'b') + "\r\nc\x1A" "d");
  TextFile f;
  f.Assign("L.TXT");
  f.OpenRead();
  EXPECT_EQ(f.ReadLine(), std::string(255, 'a'));
  EXPECT_EQ(f.ReadLine(), std::string(45, 'b'));
  EXPECT_EQ(f.ReadLine(), "");  // stands at the CR
  f.SkipLine();
  EXPECT_EQ(f.ReadLine(), "c");
  f.SkipLine();
  EXPECT_EQ(f.ReadLine(), "");
  EXPECT_EQ(f.ReadNumber(), 0);
  f.Close();
}

TEST(FilesTest, TenMegabyteLineIsPassedOver) {
  ScratchDir dir;
  WriteFileBytes("L.TXT", std::string(10 << 20, 'x') + "\r\nafter\r\n");
  EXPECT_EQ(ReadLines("L.TXT", 3), (std::vector<std::string>{std::string(255, 'x'), "after", ""}));
}

// --- Error codes ------------------------------------------------------------

TEST(FilesTest, OpeningFailuresGiveDosCodes) {
  ScratchDir dir;
  WriteFileBytes("plain.txt", "x\r\n");
  WriteFileBytes("readonly.txt", "keep");
  chmod("readonly.txt", 0444);
  ASSERT_EQ(mkdir("adir", 0755), 0);
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  ASSERT_EQ(symlink("loop2", "loop1"), 0);
  ASSERT_EQ(symlink("loop1", "loop2"), 0);
  std::string too_long(300, 'n');

  enum Op { kRead, kCreate, kAppend, kRecord };
  struct Case {
    Op op;
    std::string name;
    int code;
  };
  for (const Case& c : std::initializer_list<Case>{
           {kRead, "missing.txt", 2},
           {kRead, "nodir\\x.txt", 3},
           {kRead, "plain.txt\\x", 3},
           {kRead, "adir", 5},
           {kRead, "fifo", 5},
           {kRead, "/dev/null", 5},
           {kRead, "loop1", 3},
           {kRead, too_long, 3},
           {kRecord, "missing.dat", 2},
           {kRecord, "nodir\\x.dat", 3},
           {kRecord, "adir", 5},
           {kRecord, "fifo", 5},
           {kCreate, "nodir\\x.asc", 3},
           {kCreate, "adir", 5},
           {kCreate, "fifo", 5},
           {kCreate, "/dev/null", 5},
           {kCreate, "readonly.txt", 5},  // no write bit, for root too
           {kCreate, "loop1", 3},
           {kCreate, too_long, 3},
           {kAppend, "missing.txt", 2},
           {kAppend, "nodir\\x.txt", 3},
           {kAppend, "readonly.txt", 5},
       }) {
    Ending e = RunCommand([&] {
      if (c.op == kRecord) {
        RecordFile r;
        r.Assign(c.name);
        r.Open(92);
        return;
      }
      TextFile f;
      f.Assign(c.name);
      if (c.op == kRead) f.OpenRead();
      if (c.op == kCreate) f.Create();
      if (c.op == kAppend) f.Append();
    });
    EXPECT_EQ(e.kind, Ending::kRunError) << c.op << " " << c.name;
    EXPECT_EQ(e.code, c.code) << c.op << " " << c.name << ": " << e.detail;
    EXPECT_EQ(e.detail.rfind(AbsolutePath(MapPath(c.name)) + ": ", 0), 0u) << e.detail;
  }
  EXPECT_EQ(ReadFileBytes("readonly.txt"), "keep");
  EXPECT_EQ(ListDir("."), (std::vector<std::string>{"adir", "fifo", "loop1", "loop2", "plain.txt",
                                                     "readonly.txt"}));
  EXPECT_EQ(ListDir("adir"), std::vector<std::string>{});
}

TEST(FilesTest, FileExistsOnlyForReadableRegularFiles) {
  ScratchDir dir;
  WriteFileBytes("plain.txt", "");
  ASSERT_EQ(mkdir("adir", 0755), 0);
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  ASSERT_EQ(symlink("plain.txt", "link"), 0);
  ASSERT_EQ(symlink("missing", "dangling"), 0);
  struct Case {
    const char* name;
    bool exists;
  };
  for (const Case& c : std::initializer_list<Case>{{"plain.txt", true},
                                                    {"PLAIN.TXT", true},
                                                    {"link", true},
                                                    {"dangling", false},
                                                    {"adir", false},
                                                    {"fifo", false},
                                                    {"/dev/null", false},
                                                    {"missing", false},
                                                    {"nodir\\missing", false},
                                                    {"", false}}) {
    EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
  }
}

// A NUL byte would cut the name short at the host and open another file.
TEST(FilesTest, NamesWithANulByteOpenNothing) {
  ScratchDir dir;
  WriteFileBytes("BULL", "old");
  const std::string name("BULL\0x.ASC", 10);
  EXPECT_FALSE(FileExists(name));
  for (int op = 0; op < 4; ++op) {
    Ending e = RunCommand([&] {
      if (op == 3) {
        RecordFile f;
        f.Assign(name);
        f.Open(92);
        return;
      }
      TextFile f;
      f.Assign(name);
      if (op == 0) f.OpenRead();
      if (op == 1) f.Create();
      if (op == 2) f.Append();
      f.Write("new");
      f.Commit();
    });
    EXPECT_EQ(e.kind, Ending::kRunError) << op;
    EXPECT_EQ(e.code, 3) << op;
  }
  EXPECT_EQ(ReadFileBytes("BULL"), "old");
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"BULL"});
}

TEST(FilesTest, FailuresNameTheCallersPlace) {
  ScratchDir dir;
  WriteFileBytes("N.TXT", "abc");
  WriteFileBytes("R.DAT", "");
  TextFile f;
  RecordFile r;
  f.Assign("N.TXT");
  r.Assign("R.DAT");
  Where open_place = Where::current(); Ending open = RunCommand([&] { f.Assign("none"); f.OpenRead(); });
  f.Assign("N.TXT");
  f.OpenRead();
  Where number_place = Where::current(); Ending number = RunCommand([&] { f.ReadNumber(); });
  r.Open(4);
  Where read_place = Where::current(); Ending read = RunCommand([&] { uint8_t b[4]; r.Read(b); });
  EXPECT_EQ(open.message, RunErrorMessage(2, PlaceOf(open_place)));
  EXPECT_EQ(number.message, RunErrorMessage(106, PlaceOf(number_place)));
  EXPECT_EQ(read.message, RunErrorMessage(100, PlaceOf(read_place)));
}

TEST(FilesTest, HostFailuresFromTheSeamGiveDosCodes) {
  ScratchDir dir;
  WriteFileBytes("OLD.ASC", "old\r\n");
  struct Case {
    HostCall call;
    int err;
    int code;
  };
  for (const Case& c : std::initializer_list<Case>{
           {HostCall::kOpen, EROFS, 150},
           {HostCall::kOpen, EMFILE, 4},
           {HostCall::kOpen, ENXIO, 152},
           {HostCall::kWrite, ENOSPC, 101},
           {HostCall::kWrite, EFBIG, 101},
           {HostCall::kWrite, EIO, 162},
           {HostCall::kFsync, ENOSPC, 101},
           {HostCall::kFsync, EIO, 162},
           {HostCall::kClose, EDQUOT, 101},
           {HostCall::kRename, EROFS, 150},
           {HostCall::kFchmod, EPERM, 5},
           {HostCall::kWrite, EBUSY, EBUSY},
       }) {
    HostFault fault;
    fault.FailNth(c.call, 1, c.err);
    Ending e = RunCommand([] { WriteWhole("OLD.ASC", "new\r\n"); });
    EXPECT_TRUE(fault.Fired());
    EXPECT_EQ(e.code, c.code) << static_cast<int>(c.call) << " " << c.err;
    EXPECT_EQ(e.detail.rfind(dir / "OLD.ASC: ", 0), 0u) << e.detail;
    EXPECT_EQ(ReadFileBytes("OLD.ASC"), "old\r\n");
  }
  for (int err : {EIO, EISDIR}) {
    HostFault fault;
    fault.FailNth(HostCall::kRead, 1, err);
    Ending e = RunCommand([] { ReadLines("OLD.ASC", 1); });
    EXPECT_EQ(e.code, CodeForErrno(err, "OLD.ASC"));
  }
  EXPECT_EQ(ListDir("."), std::vector<std::string>{"OLD.ASC"});
}

TEST(FilesTest, UnprivilegedFailuresAreAccessDenied) {
  REQUIRE_ROOT();
  ScratchDir dir;
  WriteFileBytes("secret.txt", "s\r\n");
  chmod("secret.txt", 0600);
  WriteFileBytes("theirs.asc", "theirs");
  chmod("theirs.asc", 0644);
  ASSERT_EQ(mkdir("closed", 0755), 0);
  WriteFileBytes("LASTON.DAT", std::string(92, 'r'));
  chmod("LASTON.DAT", 0444);

  struct Case {
    const char* what;
    std::function<void()> fn;
    int code;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"read an unreadable file", [] { ReadLines("secret.txt", 1); }, 5},
           {"create over a file we may not write", [] { WriteWhole("theirs.asc", "x"); }, 5},
           {"append to it", [] { TextFile f; f.Assign("theirs.asc"); f.Append(); }, 5},
           {"create in a directory we may not write", [] { WriteWhole("closed\\new.asc", "x"); }, 5},
           {"open an unreadable record file", [] { RecordFile r; r.Assign("secret.txt"); r.Open(1); }, 5},
           {"a read-only BBS file opens and reads",
            [] {
              RecordFile r;
              r.Assign("laston.dat");
              r.Open(92);
              uint8_t rec[92];
              r.Read(rec);
              r.Close();
            },
            0},
           {"FileExists is false for an unreadable file",
            [] {
              if (FileExists("secret.txt")) RunError(99, "exists");
            },
            0},
       }) {
    int code = AsNobody(c.fn);
    if (code == -1) GTEST_SKIP() << "cannot become nobody here";
    EXPECT_EQ(code, c.code) << c.what;
  }
  EXPECT_EQ(ReadFileBytes("theirs.asc"), "theirs");
  EXPECT_EQ(ListDir("closed"), std::vector<std::string>{});
  EXPECT_FALSE(HasTemporaryFile("."));
}

// --- Whole-file replacement -------------------------------------------------

TEST(FilesTest, ReplacementKeepsModeAndOwnerAndGivesNewFilesTheUmask) {
  ScratchDir dir;
  WriteFileBytes("KEPT.ASC", "old");
  chmod("KEPT.ASC", 0640);
  bool root = RunningAsRoot();
  if (root) {
    ASSERT_EQ(chown("KEPT.ASC", 65534, 65534), 0);
  }
  ino_t before = StatOf("KEPT.ASC").st_ino;
  WriteWhole("KEPT.ASC", "new");
  struct stat st = StatOf("KEPT.ASC");
  EXPECT_EQ(ReadFileBytes("KEPT.ASC"), "new");
  EXPECT_NE(st.st_ino, before);  // replaced, not rewritten
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }

  mode_t old_mask = umask(027);
  WriteWhole("NEW.ASC", "fresh");
  umask(old_mask);
  EXPECT_EQ(StatOf("NEW.ASC").st_mode & 07777, 0640u);
  EXPECT_EQ(ListDir("."), (std::vector<std::string>{"KEPT.ASC", "NEW.ASC"}));
}

TEST(FilesTest, SymlinkStaysALinkAndItsTargetIsReplaced) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("real", 0755), 0);
  WriteFileBytes("real/TARGET.ASC", "old");
  ASSERT_EQ(symlink("real/TARGET.ASC", "LINK.ASC"), 0);
  ASSERT_EQ(symlink("LINK.ASC", "LINK2.ASC"), 0);
  ASSERT_EQ(symlink("real/NEW.ASC", "DANGLING.ASC"), 0);
  WriteWhole("LINK2.ASC", "new");
  WriteWhole("DANGLING.ASC", "created");
  EXPECT_TRUE(S_ISLNK(StatOf("LINK.ASC").st_mode));
  EXPECT_TRUE(S_ISLNK(StatOf("LINK2.ASC").st_mode));
  EXPECT_TRUE(S_ISLNK(StatOf("DANGLING.ASC").st_mode));
  EXPECT_EQ(ReadFileBytes("real/TARGET.ASC"), "new");
  EXPECT_EQ(ReadFileBytes("real/NEW.ASC"), "created");
  EXPECT_EQ(ListDir("real"), (std::vector<std::string>{"NEW.ASC", "TARGET.ASC"}));
}

TEST(FilesTest, HardLinkedFileIsWrittenInPlace) {
  ScratchDir dir;
  WriteFileBytes("A.ASC", "old");
  ASSERT_EQ(link("A.ASC", "B.ASC"), 0);
  ino_t before = StatOf("A.ASC").st_ino;
  HostFault fault;
  TextFile f;
  f.Assign("A.ASC");
  f.Create();
  f.Write(ManyLines('h'));
  // Gathered apart until the close, not held in memory.
  EXPECT_GT(fault.Count(HostCall::kWrite), 0);
  EXPECT_EQ(ReadFileBytes("A.ASC"), "old");
  EXPECT_EQ(StatOf("A.ASC").st_size, 3);
  f.Commit();
  EXPECT_EQ(StatOf("A.ASC").st_ino, before);
  EXPECT_EQ(StatOf("A.ASC").st_nlink, 2u);
  EXPECT_EQ(ReadFileBytes("B.ASC"), ManyLines('h'));
  EXPECT_EQ(ListDir("."), (std::vector<std::string>{"A.ASC", "B.ASC"}));
}

TEST(FilesTest, WithoutAWritableDirectoryOrTheOwnerTheFileIsWrittenInPlace) {
  REQUIRE_ROOT();
  ScratchDir dir;
  ASSERT_EQ(mkdir("closed", 0755), 0);
  WriteFileBytes("closed/IN.ASC", "old");
  chmod("closed/IN.ASC", 0666);
  WriteFileBytes("ROOTS.ASC", "old");  // in a writable folder, not ours
  chmod("ROOTS.ASC", 0666);
  WriteFileBytes("OURS.ASC", "old");
  ASSERT_EQ(chown("OURS.ASC", 65534, 65534), 0);
  ino_t in_closed = StatOf("closed/IN.ASC").st_ino;
  ino_t roots = StatOf("ROOTS.ASC").st_ino;
  ino_t ours = StatOf("OURS.ASC").st_ino;
  int code = AsNobody([] {
    WriteWhole("closed\\in.asc", ManyLines('c'));
    WriteWhole("roots.asc", "replaced");
    WriteWhole("ours.asc", "ours");
  });
  if (code == -1) GTEST_SKIP() << "cannot become nobody here";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFileBytes("closed/IN.ASC"), ManyLines('c'));
  EXPECT_EQ(StatOf("closed/IN.ASC").st_ino, in_closed);
  EXPECT_EQ(ReadFileBytes("ROOTS.ASC"), "replaced");
  EXPECT_EQ(StatOf("ROOTS.ASC").st_ino, roots);
  EXPECT_EQ(StatOf("ROOTS.ASC").st_uid, 0u);
  EXPECT_EQ(ReadFileBytes("OURS.ASC"), "ours");
  EXPECT_NE(StatOf("OURS.ASC").st_ino, ours);
  EXPECT_EQ(StatOf("OURS.ASC").st_uid, 65534u);
  EXPECT_EQ(ListDir("closed"), std::vector<std::string>{"IN.ASC"});
  EXPECT_FALSE(HasTemporaryFile("."));
}

// The content streams to a file without a name; only where the file system
// has no unnamed files (the seam says EOPNOTSUPP) to a hidden one that
// tells this process and machine.
TEST(FilesTest, TargetStaysUntilCloseAndWritesStreamToAnUnnamedOrHiddenFile) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "hidden");
    ScratchDir dir;
    WriteFileBytes("LOGON1.ASC", "old");
    HostFault fault;
    if (!unnamed) fault.FailNth(HostCall::kOpen, 1, EOPNOTSUPP);
    TextFile f;
    f.Assign("LOGON1.ASC");
    f.Create();
    std::string text = ManyLines('s', 20000);  // about 1.3 MB
    f.Write(text);
    EXPECT_GT(fault.Count(HostCall::kWrite), 0);  // not held in memory
    EXPECT_EQ(fault.Fired(), !unnamed);
    EXPECT_EQ(ReadFileBytes("LOGON1.ASC"), "old");
    std::vector<std::string> names = ListDir(".");
    ASSERT_EQ(names.size(), unnamed ? 1u : 2u);
    if (!unnamed) {
      EXPECT_EQ(names[0].rfind(kTemporaryPrefix, 0), 0u);
      EXPECT_EQ(names[0].find(".ASC"), std::string::npos);
      HiddenNameOwner owner;
      ASSERT_TRUE(ParseHiddenName(names[0], &owner)) << names[0];
      EXPECT_EQ(owner.pid, getpid());
      char host[256] = {};
      gethostname(host, sizeof host - 1);
      EXPECT_EQ(owner.host, host);
    }
    f.Commit();
    EXPECT_EQ(ReadFileBytes("LOGON1.ASC"), text);
    EXPECT_EQ(ListDir("."), std::vector<std::string>{"LOGON1.ASC"});
  }
}

TEST(FilesTest, AnEndBeforeTheCloseLeavesTheTargetsAsTheyWere) {
  ScratchDir dir;
  for (const char* name : {"A.ASC", "A.ANS", "A.AVT", "A.CFG"}) WriteFileBytes(name, "old");
  const std::vector<std::string> targets = {"A.ANS", "A.ASC", "A.AVT", "A.CFG"};

  // Break while three files are being written: main removes them all.
  TextFile asc, ans, avt;
  Ending e = RunCommand([&] {
    asc.Assign("A.ASC");
    ans.Assign("A.ANS");
    avt.Assign("A.AVT");
    for (TextFile* f : {&asc, &ans, &avt}) {
      f->Create();
      f->WriteLine("new");
    }
    throw BreakEnd{};
  });
  EXPECT_EQ(e.kind, Ending::kBreak);
  EXPECT_EQ(ListDir("."), targets);
  EXPECT_FALSE(asc.IsOpen());

  // The signal-safe form, for a hidden file.
  {
    HostFault fault;
    fault.FailNth(HostCall::kOpen, 1, EOPNOTSUPP);
    TextFile f;
    f.Assign("A.CFG");
    f.Create();
    f.Write("new");
    EXPECT_TRUE(HasTemporaryFile("."));
    RemoveTemporaryFilesFromSignal();
    EXPECT_EQ(ListDir("."), targets);
  }

  // Destroyed, or opened again, without a close.
  {
    TextFile f;
    f.Assign("A.CFG");
    f.Create();
    f.Write("new");
  }
  EXPECT_EQ(ListDir("."), targets);
  {
    TextFile f;
    f.Assign("A.CFG");
    f.Create();
    f.Write("new");
    f.OpenRead();
    EXPECT_EQ(ListDir("."), targets);
    EXPECT_EQ(f.ReadWholeLine(), "old");
  }
  for (const std::string& name : targets) EXPECT_EQ(ReadFileBytes(name), "old") << name;
}

TEST(FilesTest, ManyFilesAtOnceAllReachTheirTargets) {
  ScratchDir dir;
  constexpr size_t kFiles = 24;
  std::unique_ptr<TextFile[]> files(new TextFile[kFiles]);
  for (size_t i = 0; i < kFiles; ++i) {
    files[i].Assign("F" + std::to_string(i));
    files[i].Create();
    files[i].WriteInt(static_cast<int32_t>(i));
  }
  for (size_t i = 0; i < kFiles; ++i) files[i].Commit();
  for (size_t i = 0; i < kFiles; ++i)
    EXPECT_EQ(ReadFileBytes("F" + std::to_string(i)), std::to_string(i));
  EXPECT_FALSE(HasTemporaryFile("."));
}

// Fails host call k of an operation for every k it makes: each failure must
// be reported with its code, leave the old file byte for byte, and leave
// no temporary file, at once, before anything else cleans up.
void ExpectEveryFailureLeavesTheOldFile(const std::string& old_text,
                                        const std::function<void(TextFile&)>& operation,
                                        const std::string& expected_text) {
  int calls = 0;
  {
    WriteFileBytes("T.ASC", old_text);
    HostFault fault;
    TextFile f;
    operation(f);
    calls = fault.Count(HostCall::kAny);
    ASSERT_EQ(ReadFileBytes("T.ASC"), expected_text);
  }
  ASSERT_GT(calls, 5);
  for (int err : {ENOSPC, EIO, EACCES}) {
    for (int k = 1; k <= calls; ++k) {
      WriteFileBytes("T.ASC", old_text);
      HostFault fault;
      fault.FailNth(HostCall::kAny, k, err);
      TextFile f;
      int code = 0;
      try {
        operation(f);
      } catch (const RunErrorEnd& e) {
        code = e.code;
        EXPECT_FALSE(HasTemporaryFile(".")) << "call " << k << " errno " << err;
        EXPECT_FALSE(f.IsOpen());
      }
      EXPECT_TRUE(fault.Fired());
      EXPECT_EQ(code, CodeForErrno(err, "T.ASC")) << "call " << k << " errno " << err;
      EXPECT_EQ(ReadFileBytes("T.ASC"), old_text) << "call " << k << " errno " << err;
      EXPECT_EQ(ListDir("."), std::vector<std::string>{"T.ASC"});
    }
  }
}

TEST(FilesTest, EveryFailingCallOfACreateLeavesTheOldFile) {
  ScratchDir dir;
  std::string text = ManyLines('n');
  ExpectEveryFailureLeavesTheOldFile(
      ManyLines('o', 10),
      [&](TextFile& f) {
        f.Assign("T.ASC");
        f.Create();
        for (size_t at = 0; at < text.size(); at += 500) f.Write(std::string_view(text).substr(at, 500));
        f.WriteInt(-42);
        f.WriteLineEnd();
        f.Commit();
      },
      text + "-42\r\n");
}

TEST(FilesTest, EveryFailingCallOfAnAppendLeavesTheOldFile) {
  ScratchDir dir;
  std::string old_text = ManyLines('o') + "\x1A";
  ExpectEveryFailureLeavesTheOldFile(
      old_text,
      [](TextFile& f) {
        f.Assign("T.ASC");
        f.Append();
        f.WriteLine("N");
        f.Commit();
      },
      ManyLines('o') + "N\r\n");
}

TEST(FilesTest, EveryFailingCallOfAReadIsReported) {
  ScratchDir dir;
  WriteFileBytes("R.TXT", ManyLines('r') + "12\r\n");
  WriteFileBytes("R.DAT", std::string(92 * 1000, 'd'));
  auto operation = [] {
    TextFile f;
    f.Assign("R.TXT");
    f.OpenRead();
    for (int i = 0; i < 3000; ++i) f.ReadWholeLine();
    f.ReadNumber();
    f.Close();
    RecordFile r;
    r.Assign("R.DAT");
    r.Open(92);
    uint8_t rec[92];
    for (int i = 999; i >= 0; --i) {
      r.Seek(i);
      r.Read(rec);
    }
    r.AtEnd();
    r.SizeInBytes();
    r.Close();
  };
  int calls = 0;
  {
    HostFault fault;
    operation();
    calls = fault.Count(HostCall::kAny);
  }
  for (int k = 1; k <= calls; ++k) {
    HostFault fault;
    fault.FailNth(HostCall::kAny, k, EIO);
    Ending e = RunCommand(operation);
    EXPECT_EQ(e.code, 162) << "call " << k;
  }
}

TEST(FilesTest, InterruptedCallsAndShortWritesStillWriteEverything) {
  ScratchDir dir;
  std::string text = ManyLines('i');
  auto operation = [&] {
    WriteWhole("T.ASC", text);
    TextFile f;
    f.Assign("T.ASC");
    f.Append();
    f.Write("+");
    f.Commit();
    EXPECT_EQ(ReadLines("T.ASC", 1)[0], "0" + std::string(60, 'i'));
  };
  int calls = 0, writes = 0;
  {
    HostFault fault;
    operation();
    calls = fault.Count(HostCall::kAny);
    writes = fault.Count(HostCall::kWrite);
  }
  ASSERT_GT(writes, 2);
  for (int k = 1; k <= calls; ++k) {
    HostFault fault;
    fault.FailNth(HostCall::kAny, k, EINTR);
    Ending e = RunCommand(operation);
    EXPECT_EQ(e.kind, Ending::kReturned) << "call " << k << " " << e.detail;
    EXPECT_EQ(ReadFileBytes("T.ASC"), text + "+") << "call " << k;
  }
  for (int k = 1; k <= writes; ++k) {
    HostFault fault;
    fault.ShortWriteNth(k);
    Ending e = RunCommand(operation);
    EXPECT_TRUE(fault.Fired());
    EXPECT_EQ(e.kind, Ending::kReturned) << "write " << k << " " << e.detail;
    EXPECT_EQ(ReadFileBytes("T.ASC"), text + "+") << "write " << k;
  }
  EXPECT_EQ(ListDir("."), std::vector<std::string>{"T.ASC"});
}

// --- Writing ----------------------------------------------------------------

TEST(FilesTest, AppendCutsAtTheFirst1AOfTheLast128Bytes) {
  struct Case {
    const char* what;
    std::string old_text;
    std::string kept;
  };
  std::string a50(50, 'a');
  std::string big = ManyLines('b', 2000);  // beyond one buffer
  for (const Case& c : std::initializer_list<Case>{
           {"no 1A", "abc\r\n", "abc\r\n"},
           {"empty", "", ""},
           {"1A at the end", "abc\x1A", "abc"},
           {"only 1A", "\x1A", ""},
           {"first of two 1A", "abc\x1A" "def\x1A", "abc"},
           {"1A before the last 128 is kept", a50 + "\x1A" + std::string(149, 'b'),
            a50 + "\x1A" + std::string(149, 'b')},
           {"1A at 128 from the end cuts", std::string(72, 'a') + "\x1A" + std::string(127, 'b'),
            std::string(72, 'a')},
           {"1A at 129 from the end is kept", std::string(71, 'a') + "\x1A" + std::string(128, 'b'),
            std::string(71, 'a') + "\x1A" + std::string(128, 'b')},
           {"earlier 1A kept, later one cuts", a50 + "\x1A" + std::string(149, 'b') + "\x1A" + "ccc",
            a50 + "\x1A" + std::string(149, 'b')},
           {"large file", big + "\x1A\x1A", big},
       }) {
    ScratchDir dir;
    WriteFileBytes("S.CFG", c.old_text);
    TextFile f;
    f.Assign("S.CFG");
    f.Append();
    f.WriteLine("NEW");
    EXPECT_EQ(ReadFileBytes("S.CFG"), c.old_text) << c.what;
    f.Commit();
    EXPECT_EQ(ReadFileBytes("S.CFG"), c.kept + "NEW\r\n") << c.what;
    EXPECT_EQ(ListDir("."), std::vector<std::string>{"S.CFG"}) << c.what;
  }
}

TEST(FilesTest, WriteFormsAndMisuse) {
  ScratchDir dir;
  TextFile f;
  f.Assign("W.TXT");
  f.Create();
  for (int32_t v : {0, 7, -1, 42, 2147483647, -2147483647 - 1}) {
    f.WriteInt(v);
    f.Write(" ");
  }
  f.WriteLine("end");
  f.WriteLine("");
  f.Write(std::string("\0\x1A\xFF", 3));
  f.Commit();
  const std::string written =
      "0 7 -1 42 2147483647 -2147483648 end\r\n\r\n" + std::string("\0\x1A\xFF", 3);
  EXPECT_EQ(ReadFileBytes("W.TXT"), written);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Name(), "W.TXT");

  // Reading a file being written, writing one being read, and a close of
  // a closed file are run-time errors, not undefined behaviour.
  EXPECT_EQ(RunCommand([&] { f.Close(); }).code, 103);
  EXPECT_EQ(RunCommand([&] { f.ReadLine(); }).code, 103);
  f.OpenRead();
  EXPECT_EQ(RunCommand([&] { f.Write("x"); }).code, 105);
  f.Close();
  f.Create();
  EXPECT_EQ(RunCommand([&] { f.ReadNumber(); }).code, 104);
  // The error ended the replacement: the file keeps what it had.
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(ReadFileBytes("W.TXT"), written);
  EXPECT_EQ(ListDir("."), std::vector<std::string>{"W.TXT"});
}

// --- Record files -----------------------------------------------------------

std::string Records(int count, size_t size) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    std::string rec(size, static_cast<char>('A' + i % 26));
    rec[0] = static_cast<char>(i & 0xFF);
    rec[1] = static_cast<char>(i >> 8);
    bytes += rec;
  }
  return bytes;
}

int RecordNumber(const uint8_t* rec) { return rec[0] | rec[1] << 8; }

TEST(FilesTest, RecordsReadInBothDirectionsInLargeBlocks) {
  ScratchDir dir;
  constexpr int kCount = 3000;
  WriteFileBytes("LASTON.DAT", Records(kCount, 92));
  RecordFile r;
  r.Assign("laston.dat");
  uint8_t rec[92];
  {
    HostFault fault;
    r.Open(92);
    EXPECT_EQ(r.SizeInBytes(), 92 * kCount);
    for (int i = kCount - 1; i >= 0; --i) {
      r.Seek(i);
      // Every other record read in place, from the file's own buffer.
      const uint8_t* got = rec;
      if (i % 2) {
        got = r.ReadInPlace();
      } else {
        r.Read(rec);
      }
      ASSERT_EQ(RecordNumber(got), i);
      ASSERT_EQ(got[91], 'A' + i % 26);
    }
    EXPECT_LE(fault.Count(HostCall::kRead), 10);
  }
  {
    HostFault fault;
    r.Seek(0);
    int i = 0;
    do {
      r.Read(rec);
      ASSERT_EQ(RecordNumber(rec), i);
      ++i;
    } while (!r.AtEnd());
    EXPECT_EQ(i, kCount);
    EXPECT_LE(fault.Count(HostCall::kRead) + fault.Count(HostCall::kFstat), 10);
  }
  r.Close();
  EXPECT_FALSE(r.IsOpen());
}

TEST(FilesTest, RecordReadPastTheEndAtEveryLength) {
  ScratchDir dir;
  constexpr size_t kSize = 45;
  std::string all = Records(3, kSize);
  for (size_t length = 0; length <= all.size(); ++length) {
    WriteFileBytes("HISTORY.DAT", all.substr(0, length));
    RecordFile r;
    r.Assign("HISTORY.DAT");
    r.Open(kSize);
    size_t whole = length / kSize;
    uint8_t rec[kSize];
    for (size_t i = 0; i < whole; ++i) {
      r.Seek(static_cast<int64_t>(i));
      r.Read(rec);
      EXPECT_EQ(RecordNumber(rec), static_cast<int>(i));
    }
    EXPECT_EQ(r.AtEnd(), length % kSize == 0) << length;
    Ending e = RunCommand([&] {
      r.Seek(static_cast<int64_t>(whole));
      r.Read(rec);
    });
    EXPECT_EQ(e.code, 100) << length;
    EXPECT_EQ(e.detail.rfind(dir / "HISTORY.DAT: ", 0), 0u);
    e = RunCommand([&] {
      r.Seek(static_cast<int64_t>(whole));
      r.ReadInPlace();
    });
    EXPECT_EQ(e.code, 100) << length;
  }
}

TEST(FilesTest, RecordSeeksNeverFailButTheReadAfterThemDoes) {
  ScratchDir dir;
  WriteFileBytes("LASTCALL.FD", Records(2, 84));
  RecordFile r;
  r.Assign("LASTCALL.FD");
  r.Open(84);
  uint8_t rec[84];
  for (int64_t record : {int64_t{-1}, int64_t{-32768}, int64_t{2}, int64_t{65535},
                         int64_t{INT64_MAX}, int64_t{INT64_MIN}}) {
    r.Seek(record);
    EXPECT_EQ(RunCommand([&] { r.Read(rec); }).code, 100) << record;
    EXPECT_EQ(r.AtEnd(), record >= 2) << record;
  }
  r.Seek(1);
  r.Read(rec);
  EXPECT_EQ(RecordNumber(rec), 1);
  EXPECT_TRUE(r.AtEnd());

  // The mail front end adds a record while the file is open.
  WriteFileBytes("LASTCALL.FD", Records(3, 84));
  EXPECT_FALSE(r.AtEnd());
  r.Read(rec);
  EXPECT_EQ(RecordNumber(rec), 2);

  // Opening again restarts the file.
  r.Open(84);
  r.Read(rec);
  EXPECT_EQ(RecordNumber(rec), 0);
  r.Close();
  EXPECT_EQ(RunCommand([&] { r.Read(rec); }).code, 103);
}

}  // namespace
