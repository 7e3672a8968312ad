// The run-time error message, the place it names, the host error mapping and
// the escaping of the line on standard error.
#include "base/run_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "testing/support.h"

namespace {

TEST(RunErrorTest, MessageShowsCodeAndPlaceInFixedWidths) {
  struct Case {
    int code;
    Place place;
    const char* message;
  };
  for (const Case& c : std::initializer_list<Case>{
           {2, {0x1234, 0xABCD}, "Runtime error 002 at 1234:ABCD.\r\n"},
           {106, {0x0000, 0x000F}, "Runtime error 106 at 0000:000F.\r\n"},
           {5, {0xFFFF, 0x0001}, "Runtime error 005 at FFFF:0001.\r\n"},
           {162, {0x00A0, 0x0B00}, "Runtime error 162 at 00A0:0B00.\r\n"},
       }) {
    EXPECT_EQ(RunErrorMessage(c.code, c.place), c.message);
  }
}

Place PlaceHere(std::source_location where = std::source_location::current()) { return PlaceOf(where); }

TEST(RunErrorTest, PlaceIsStableForOneCallSiteAndDiffersBetweenSites) {
  Place first[2];
  for (Place& p : first) p = PlaceHere();
  Place other = PlaceHere();
  EXPECT_EQ(first[0].segment, first[1].segment);
  EXPECT_EQ(first[0].offset, first[1].offset);
  EXPECT_NE(RunErrorMessage(2, first[0]), RunErrorMessage(2, other));
}

TEST(RunErrorTest, RunErrorThrowsWithTheCallersPlace) {
  auto here = std::source_location::current(); Ending e = RunCommand([] { RunError(101, "X.ASC: disk full"); });
  EXPECT_EQ(e.kind, Ending::kRunError);
  EXPECT_EQ(e.code, 101);
  EXPECT_EQ(e.detail, "X.ASC: disk full");
  EXPECT_EQ(e.message, RunErrorMessage(101, PlaceOf(here)));
}

TEST(RunErrorTest, HostErrorsMapOntoDosCodes) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("sub", 0755), 0);
  WriteFileBytes("plain", "x");
  struct Case {
    int err;
    const char* path;
    int code;
  };
  for (const Case& c : std::initializer_list<Case>{
           {ENOENT, "missing", 2},
           {ENOENT, "sub/missing", 2},
           {ENOENT, "nodir/missing", 3},
           {ENOENT, "plain/missing", 3},
           {ENOENT, "/no-such-dir-here/x", 3},
           {ENOTDIR, "x", 3},
           {ENAMETOOLONG, "x", 3},
           {ELOOP, "x", 3},
           {EMFILE, "x", 4},
           {ENFILE, "x", 4},
           {EACCES, "x", 5},
           {EPERM, "x", 5},
           {EISDIR, "x", 5},
           {ENOSPC, "x", 101},
           {EFBIG, "x", 101},
           {EDQUOT, "x", 101},
           {EROFS, "x", 150},
           {ENXIO, "x", 152},
           {ENODEV, "x", 152},
           {ENOMEDIUM, "x", 152},
           {EIO, "x", 162},
           {EBUSY, "x", EBUSY},
           {ETXTBSY, "x", ETXTBSY},
       }) {
    EXPECT_EQ(CodeForErrno(c.err, c.path), c.code) << c.err << " " << c.path;
  }
  Ending e = RunCommand([] { RunErrorForErrno(ENOENT, "sub/LOGON1.ASC"); });
  EXPECT_EQ(e.code, 2);
  EXPECT_EQ(e.detail, dir / "sub/LOGON1.ASC: No such file or directory");
}

// A log names the file that was tried wherever the run was started from.
TEST(RunErrorTest, AbsolutePathJoinsARelativeOneToTheCurrentFolder) {
  ScratchDir dir;
  struct Case {
    std::string path;
    std::string absolute;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"LASTON.DAT", dir / "LASTON.DAT"},
           {"DATA/LASTON.DAT", dir / "DATA/LASTON.DAT"},
           {"./DATA/x", dir / "DATA/x"},
           {"DATA/./x", dir / "DATA/x"},
           {"DATA//x/.", dir / "DATA/x"},
           {".", dir.Path()},
           {"../up", dir / "../up"},
           {"/RG/./DATA", "/RG/./DATA"},
           {"/RG/DATA/LASTON.DAT", "/RG/DATA/LASTON.DAT"},
           {"/", "/"},
           {"", ""},
       }) {
    EXPECT_EQ(AbsolutePath(c.path), c.absolute) << c.path;
  }
  // The root as the current folder gives one slash, not two.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(AbsolutePath("srv/bbs"), "/srv/bbs");
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  // Every failure on a file names it so.
  EXPECT_EQ(RunCommand([] { RunErrorOn(5, "MISC/LOGON1.ASC", "read-only file"); }).detail,
            dir / "MISC/LOGON1.ASC: read-only file");
  // A current folder that is gone leaves the path as it is.
  ASSERT_EQ(mkdir("gone", 0755), 0);
  ASSERT_EQ(chdir("gone"), 0);
  ASSERT_EQ(rmdir((dir / "gone").c_str()), 0);
  EXPECT_EQ(AbsolutePath("DATA/LASTON.DAT"), "DATA/LASTON.DAT");
}

TEST(RunErrorTest, EscapeForLogShowsControlBytesAsHex) {
  struct Case {
    std::string in;
    std::string out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", ""},
           {"C:/RG/DATA/LASTON.DAT: gone", "C:/RG/DATA/LASTON.DAT: gone"},
           {"a\x01" "b", "a\\x01b"},
           {"\r\n", "\\x0D\\x0A"},
           {"\x1B[2J", "\\x1B[2J"},
           {"\x7F", "\\x7F"},
           {std::string("\0z", 2), "\\x00z"},
           {"\x80\xB3\xFF", "\x80\xB3\xFF"},
       }) {
    EXPECT_EQ(EscapeForLog(c.in), c.out) << c.out;
  }
}

}  // namespace
