// The probes of a name through the fault seam: a file that is missing, or
// there but unreadable, is told apart from a failure that says nothing
// about the file, which is its run-time error; and a folder listing that
// fails while a name's case is matched is an error, never a second file.
#include "files/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "files/files.h"
#include "testing/file_tests.h"
#include "testing/host_fault.h"
#include "testing/support.h"

namespace {

// What the three probes say of one name with one call failing: "missing",
// "unreadable: why", "readable", or the run-time error's code.
std::string Probed(HostCall call, int err, const std::string& name) {
  std::string said;
  for (int probe = 0; probe < 3; ++probe) {
    HostFault fault;
    fault.FailNth(call, 1, err);
    std::string one;
    Ending e = RunCommand([&] {
      if (probe == 0) one = FileExists(name) ? "readable" : "not readable";
      if (probe == 1) one = FileIsMissing(name) ? "missing" : "not missing";
      if (probe == 2) one = "why \"" + WhyNotReadable(name) + "\"";
    });
    if (!fault.Fired()) one = "(not made)";
    if (e.kind == Ending::kRunError) one = "error " + std::to_string(e.code);
    said += (said.empty() ? "" : ", ") + one;
  }
  return said;
}

TEST(ProbeTest, OnlyAMissingOrUnreadableFileIsNotAnError) {
  ScratchDir dir;
  WriteFileBytes("RORORIDO.CFG", "DATA\r\n");
  auto unreadable = [&](int err) {
    return "not readable, not missing, why \"" + dir / "RORORIDO.CFG: " + std::strerror(err) + "\"";
  };
  const std::string missing = "not readable, missing, why \"\"";
  struct Case {
    HostCall call;
    int err;
    std::string said;
  };
  for (const Case& c : std::initializer_list<Case>{
           {HostCall::kOpen, ENOENT, missing},
           {HostCall::kOpen, ENOTDIR, missing},
           {HostCall::kOpen, EACCES, unreadable(EACCES)},
           {HostCall::kOpen, EPERM, unreadable(EPERM)},
           {HostCall::kOpen, EMFILE, "error 4, error 4, error 4"},
           {HostCall::kOpen, ENFILE, "error 4, error 4, error 4"},
           {HostCall::kOpen, ENOMEM, "error 12, error 12, error 12"},
           {HostCall::kOpen, EIO, "error 162, error 162, error 162"},
           {HostCall::kOpen, ELOOP, "error 3, error 3, error 3"},
           {HostCall::kOpen, ENAMETOOLONG, "error 3, error 3, error 3"},
           // A name not found is looked for ignoring case, and found.
           {HostCall::kLstat, ENOENT, "readable, not missing, why \"\""},
           {HostCall::kLstat, EACCES, unreadable(EACCES)},
           {HostCall::kLstat, EIO, "error 162, error 162, error 162"},
           {HostCall::kLstat, ENOMEM, "error 12, error 12, error 12"},
           {HostCall::kFstat, EIO, "error 162, error 162, error 162"},
       }) {
    EXPECT_EQ(Probed(c.call, c.err, "RORORIDO.CFG"), c.said)
        << "call " << static_cast<int>(c.call) << ", errno " << c.err;
  }
  EXPECT_EQ(Probed(HostCall::kClose, EIO, "RORORIDO.CFG"), "readable, not missing, why \"\"");
}

// A folder that can be searched but whose listing fails: the spelling of
// the name there is not known, so a create ends with the listing's error
// instead of making a second file beside one spelled otherwise.
TEST(ProbeTest, AListingThatFailsWhileMatchingCaseIsAnError) {
  struct Case {
    const char* what;
    int err;
    int code;
  };
  for (const Case& c : {Case{"EACCES", EACCES, 5}, Case{"EIO", EIO, 162}}) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_EQ(mkdir("MISC", 0755), 0);
    WriteFileBytes("MISC/logon1.asc", "old");
    HostFault fault;
    fault.FailNth(HostCall::kOpendir, 2, c.err);  // the listing of MISC
    Ending e = RunCommand([] {
      TextFile f;
      f.Assign("MISC\\LOGON1.ASC");
      f.Create();
      f.Write("new");
      f.Commit();
    });
    EXPECT_TRUE(fault.Fired());
    EXPECT_EQ(e.code, c.code) << e.detail;
    EXPECT_EQ(e.detail.rfind(dir / "MISC/LOGON1.ASC: ", 0), 0u) << e.detail;
    EXPECT_EQ(ListDir("MISC"), std::vector<std::string>{"logon1.asc"});
    EXPECT_EQ(ReadFileBytes("MISC/logon1.asc"), "old");
  }
}

}  // namespace

// DOS names mapped onto a real file system in a scratch folder, and the
// existence probe.
namespace {

TEST(PathsTest, MapPathTranslatesDosPathsAndMatchesCase) {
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

TEST(PathsTest, CreateReplacesCaseMatchAndNewFileKeepsItsSpelling) {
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

TEST(PathsTest, FileExistsOnlyForReadableRegularFiles) {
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
TEST(PathsTest, NamesWithANulByteOpenNothing) {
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

}  // namespace
