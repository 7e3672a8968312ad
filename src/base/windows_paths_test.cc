// The Windows build's names and errors: DOS paths as host paths, host paths
// as the wide paths Windows opens, the devices refused, the error codes.
#include "base/windows_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/run_error.h"

namespace {

// Tables pair DOS paths, host paths, device names and error numbers with the results expected of
// them. Narrow writes wide paths as ASCII, with each other unit as its hex code in angle brackets,
// so that rows stay plain strings and failures can be read. Current folders are passed in as text,
// so the path cases need no such folders on the test machine. The error cases go one step further,
// through CodeForErrno, to the run-time error.
std::string Narrow(const std::u16string& wide) {
  std::string out;
  for (char16_t c : wide) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      char hex[10];
      std::snprintf(hex, sizeof hex, "<%04X>", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

// "C:LOGON1.ANS" gains no slash, for it is relative to drive C's current folder; the same form,
// "C:RG", is among the paths below that are not absolute. Three leading separators shrink to the
// two of a UNC name.
TEST(WindowsPathsTest, DosPathsKeepTheirDriveAndUncForm) {
  struct {
    const char* dos;
    const char* host;
  } cases[] = {
      {"C:\\RG\\DATA\\LASTON.DAT", "C:/RG/DATA/LASTON.DAT"},
      {"c:\\", "c:/"},
      {"C:LOGON1.ANS", "C:LOGON1.ANS"},
      {"\\\\server\\share\\MISC", "//server/share/MISC"},
      {"\\\\\\server\\share", "//server/share"},
      {"DATA\\\\LASTON.DAT", "DATA/LASTON.DAT"},
      {"\\RG\\MISC\\", "/RG/MISC/"},
      {"MISC/LOGON1.ANS", "MISC/LOGON1.ANS"},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsHostPath(c.dos), c.host) << c.dos;
  for (const char* path : {"C:/RG", "//server/share", "/RG"}) EXPECT_TRUE(WindowsPathIsAbsolute(path)) << path;
  for (const char* path : {"RG/DATA", "C:RG", "", "."}) EXPECT_FALSE(WindowsPathIsAbsolute(path)) << path;
}

// The two rows at the limit differ by one character: "C:/BBS/" is 7 long, so 252 more make 259 and
// the path stays as given, while 253 make 260 and call for the long form. The short rows also show
// that a relative path is not joined to the folder.
TEST(WindowsPathsTest, WidePathsFromCodePage437) {
  struct {
    const char* what;
    std::string host;
    std::string current;
    std::string wide;
  } cases[] = {
      {"relative, and short: as given", "MISC/LOGON1.ANS", "C:/BBS", "MISC\\LOGON1.ANS"},
      {"a drive and a UNC name stay", "//server/share/MISC", "C:/BBS", "\\\\server\\share\\MISC"},
      {"code page 437's letters", "MISC/\x80\x81\xE1.ANS", "C:/BBS", "MISC\\<00C7><00FC><00DF>.ANS"},
      {"FF is a no-break space", "A\xFF", "C:/BBS", "A<00A0>"},
      {"below the limit once absolute", std::string(252, 'x'), "C:/BBS", std::string(252, 'x')},
      {"at the limit: absolute and long", std::string(253, 'x'), "C:/BBS",
       "\\\\?\\C:\\BBS\\" + std::string(253, 'x')},
      {"long: its dots resolved", "MISC/../" + std::string(300, 'y') + "/./B", "C:/BBS",
       "\\\\?\\C:\\BBS\\" + std::string(300, 'y') + "\\B"},
      {"long, from the drive's root", "/" + std::string(300, 'z'), "D:/BBS",
       "\\\\?\\D:\\" + std::string(300, 'z')},
      {"long, on a share", "//server/share/" + std::string(300, 'u'), "C:/BBS",
       "\\\\?\\UNC\\server\\share\\" + std::string(300, 'u')},
      {"long, relative on a share", std::string(300, 'v'), "//server/share/BBS",
       "\\\\?\\UNC\\server\\share\\BBS\\" + std::string(300, 'v')},
  };
  for (const auto& c : cases) EXPECT_EQ(Narrow(WidePath(c.host, c.current)), c.wide) << c.what;
  // A rename by handle takes only whole paths: the long form at any length.
  EXPECT_EQ(Narrow(FullWidePath("MISC/./LOGON1.ANS", "C:/BBS")), "\\\\?\\C:\\BBS\\MISC\\LOGON1.ANS");
  EXPECT_EQ(Narrow(FullWidePath("//server/share/B", "C:/BBS")), "\\\\?\\UNC\\server\\share\\B");
  // The way back: U+00C7 returns to byte 80, and the no-break space to FF.
  EXPECT_EQ(Cp437FromWide(u"LOGON\u00C7\u00A0.ANS"), "LOGON\x80\xFF.ANS");
  // U+263A is code page 437's picture for byte 01, but only 80 to FF are searched, so it becomes
  // "?" as well.
  EXPECT_EQ(Cp437FromWide(u"\u65E5\u263A"), "??") << "what code page 437 lacks, as no name has it";
}

TEST(WindowsPathsTest, DeviceNamesInAnyForm) {
  for (const char* name : {"CON", "con", "PRN", "AUX", "NUL", "NUL ", "nul.txt", "COM1", "COM1.ANS",
                           "com9.avt", "LPT1", "LPT9.ASC", "CONIN$", "CONOUT$", "CLOCK$"})
    EXPECT_TRUE(NamesDevice(name)) << name;
  // Near misses: "A.CON" has the device name only as its extension, and COM10 is one character too
  // long.
  for (const char* name : {"CONSOLE", "LOGON1.ANS", "NULL", "COM0", "COM10", "LPT", "AUXILIARY",
                           "A.CON", ""})
    EXPECT_FALSE(NamesDevice(name)) << name;
  EXPECT_TRUE(PathNamesDevice("C:/BBS/MISC/COM1.ANS"));
  // A device name counts as a folder too, not just as the last component.
  EXPECT_TRUE(PathNamesDevice("C:/BBS/NUL/LOGON1.ANS"));
  EXPECT_FALSE(PathNamesDevice("C:/BBS/MISC/LOGON1.ANS"));
}

// Each error makes the whole trip. 39 and 112 meet in ENOSPC and come out as 101, while 19 to 31
// and 1117 have no row of their own and so travel above kWindowsErrnoBase.
TEST(WindowsPathsTest, WindowsErrorsAsErrnoAndRunTimeErrors) {
  struct {
    uint32_t error;
    int code;  // the run-time error
  } cases[] = {
      {2, 2},     {3, 3},     {4, 4},     {5, 5},     {32, 5},    {33, 5},
      {39, 101},  {112, 101}, {206, 3},   {19, 150},  {20, 151},  {21, 152},
      {23, 154},  {29, 160},  {30, 161},  {31, 162},  {1117, 1117},
  };
  for (const auto& c : cases) {
    int err = ErrnoForWindowsError(c.error);
    // ENOENT's 2 or 3 comes from the folder above: there is none here.
    int code = CodeForErrno(err, c.error == 2 ? "." : "no-such-folder/FILE");
    EXPECT_EQ(code, c.code) << "Windows error " << c.error;
  }
  EXPECT_EQ(ErrnoForWindowsError(2), ENOENT);
  EXPECT_EQ(ErrnoForWindowsError(32), EACCES) << "the file layer treats it as a file it may not use";
  // EIO lies below kWindowsErrnoBase, so the answer is 0, meaning that it is no Windows code.
  EXPECT_EQ(DosCodeForWindowsErrno(EIO), 0) << "an errno of the host's own";
}

}  // namespace
