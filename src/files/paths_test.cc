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
