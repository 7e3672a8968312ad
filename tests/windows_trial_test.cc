// The replacement trial with the real rororido.exe under Windows (or Wine):
// this test is the second program, holding the bulletin open as a DOS BBS
// under NTVDM or DOSBox does while a caller reads it. Sharing read and
// write, the run writes the new bulletin in place and exits 0; sharing
// read only, it leaves the new one or the old one with 5; never a torn or
// empty one, read after the run and through the holder's own handle.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/record_builder.h"
#include "testing/windows_support.h"

namespace fs = std::filesystem;

namespace {


// The program beside the test suites' folder, in the build's root.
fs::path Program() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path().parent_path() / "rororido.exe";
}

// Runs the program with no arguments (a bulletin run) in `folder`, with no
// input and its output thrown away: its exit code, or -1.
int RunIn(const fs::path& folder) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, 7, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup = {sizeof startup};
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
  PROCESS_INFORMATION child = {};
  std::wstring program = Program().wstring(), command = L"\"" + program + L"\"";
  bool started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                nullptr, folder.c_str(), &startup, &child);
  CloseHandle(null);
  if (!started) return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(child.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return static_cast<int>(code);
}

LastOnRecord Caller(int32_t number, const char* name) {
  LastOnRecord caller;
  caller.number = number;
  caller.name = name;
  caller.city = "Duluth, MN";
  caller.speed = "28800";
  caller.time = "11:52 pm";
  return caller;
}

// A BBS whose last caller is `latest`.
void WriteBbs(const fs::path& folder, const char* latest) {
  fs::create_directories(folder / "DATA");
  fs::create_directories(folder / "MISC");
  fs::create_directories(folder / "MAILER");
  Settings settings = {"DATA", "MISC\\LOGON1", "14", "10", "11", "09", "13",
                       "MAILER", "11", "09", "3", "N", "N", "Y"};
  WriteBytes(folder / "RORORIDO.CFG", SettingsFile(settings));
  WriteBytes(folder / "DATA" / "LASTON.DAT",
        LastOnFile({Caller(1187, latest), Caller(1186, "Ozzie Bramble"), Caller(1042, "The Gray Modem"),
                    Caller(977, "Ingrid Halvorsen")}));
  WriteBytes(folder / "DATA" / "HISTORY.DAT", HistoryFile({{77, 7, 77, 7, 77, 7}, {38, 3, 7, 1, 12, 9}}));
  WriteBytes(folder / "MAILER" / "LASTCALL.FD",
        LastCallFile({{"Northern Lights Hub", "Duluth Echo Exchange", 1, 282, 1031, 0},
                      {"Iron Range Relay", "Mesabi Net Gateway", 2, 65535, 7, 12}}));
}

// Everything the holder reads through its own handle, from the start.
std::string ReadThrough(HANDLE h) {
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  std::string bytes;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  return bytes;
}

class WindowsTrialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ScratchFolder(L"rororido-trial");
    // The bulletin as it was, and as a run writes it once the BBS has a
    // new caller, each from a folder of its own.
    WriteBbs(root_ / "old", "Marla Quickfoot");
    WriteBbs(root_ / "new", "Pixel Pirate");
    ASSERT_EQ(RunIn(root_ / "old"), 0);
    ASSERT_EQ(RunIn(root_ / "new"), 0);
    old_ = ReadBytes(Bulletin("old"));
    new_ = ReadBytes(Bulletin("new"));
    ASSERT_FALSE(old_.empty());
    ASSERT_NE(old_, new_);
    // The BBS that the trial runs on has the new caller and the old bulletin.
    WriteBbs(root_ / "bbs", "Pixel Pirate");
    fs::copy_file(Bulletin("old"), Bulletin("bbs"));
  }
  void TearDown() override {
    RemoveScratchFolder(root_);
  }
  fs::path Bulletin(const char* folder) const { return root_ / folder / "MISC" / "LOGON1.ANS"; }

  fs::path root_;
  std::string old_, new_;
};

TEST_F(WindowsTrialTest, HolderSharingReadAndWriteSeesTheNewBulletin) {
  HANDLE holder = CreateFileW(Bulletin("bbs").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(RunIn(root_ / "bbs"), 0);
  EXPECT_EQ(ReadThrough(holder), new_);
  CloseHandle(holder);
  EXPECT_EQ(ReadBytes(Bulletin("bbs")), new_);
}

TEST_F(WindowsTrialTest, HolderSharingOnlyReadsSeesAWholeBulletin) {
  HANDLE holder = CreateFileW(Bulletin("bbs").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  int code = RunIn(root_ / "bbs");
  std::string seen = ReadThrough(holder);
  CloseHandle(holder);
  std::string after = ReadBytes(Bulletin("bbs"));
  ASSERT_TRUE(code == 0 || code == 5) << code;
  // The old bulletin with 5; with 0 the new one by name, the holder's
  // handle keeping the file it opened.
  EXPECT_EQ(after, code == 5 ? old_ : new_);
  EXPECT_TRUE(seen == old_ || seen == new_);
}

}  // namespace
