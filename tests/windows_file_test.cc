// The Windows build's file layer over a fake Windows (testing/fake_windows.h)
// for what Wine does not show: a BBS that holds the bulletin open while it
// is replaced, mandatory locks, scans of the new file, POSIX renames, long
// paths, write-protected volumes, the state folder, and a run killed at
// any moment. Each replacement runs in-process; a failure is its run-time
// error's code.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <source_location>
#include <string>
#include <vector>

#include "base/host.h"
#include "base/run_error.h"
#include "files/replacement.h"
#include "testing/fake_windows.h"
#include "testing/windows_support.h"

namespace fs = std::filesystem;

namespace {

constexpr char kOld[] = "the old bulletin, which callers see until the new one is whole\r\n";
const std::string kNew = std::string(3000, 'N') + "\r\n";


std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

uint64_t FileIdOf(const fs::path& path) {
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info = {};
  GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// A second program's handle of a file, as a DOS BBS under NTVDM or DOSBox
// holds the bulletin while a caller reads it.
struct Holder {
  HANDLE h;
  Holder(const fs::path& path, DWORD share)
      : h(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Holder() { CloseHandle(h); }
  // The whole file through this handle, as the holder reads it now; through
  // the host table, so that a fake Windows' locks apply.
  bool ReadAll(std::string* bytes) const {
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    bytes->clear();
    char buf[4096];
    for (;;) {
      ssize_t n = g_host.read_file(reinterpret_cast<intptr_t>(h), buf, sizeof buf);
      if (n < 0) return false;
      if (n == 0) return true;
      bytes->append(buf, static_cast<size_t>(n));
    }
  }
};

bool SameFile(intptr_t a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  return GetFileInformationByHandle(reinterpret_cast<HANDLE>(a), &x) && GetFileInformationByHandle(b, &y) &&
         x.nFileIndexLow == y.nFileIndexLow && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber;
}

class WindowsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ScratchFolder(L"rororido-test");
    fs::create_directories(root_ / "MISC");
    fs::create_directories(root_ / "AppData");
    fs::create_directories(root_ / "Temp");
    GetCurrentDirectoryW(MAX_PATH, previous_);
    SetCurrentDirectoryW(root_.c_str());
    // Where the state folder goes, and the shared temporary folder that
    // must stay empty.
    _wputenv_s(L"LOCALAPPDATA", (root_ / "AppData").c_str());
    _wputenv_s(L"TMP", (root_ / "Temp").c_str());
    _wputenv_s(L"TEMP", (root_ / "Temp").c_str());
    WriteBytes(Target(), kOld);
  }
  void TearDown() override {
    TakeNotes(true);
    SetCurrentDirectoryW(previous_);
    RemoveScratchFolder(root_);
  }

  fs::path Target() const { return root_ / "MISC" / "LOGON1.ANS"; }

  // Replaces MISC\LOGON1.ANS with `bytes`: 0, or the run-time error's code.
  int Replace(const std::string& dos_name, const std::string& bytes) {
    Replacement r;
    try {
      r.Begin(dos_name, false, std::source_location::current());
      r.Write(bytes, std::source_location::current());
      r.Commit(std::source_location::current());
      return 0;
    } catch (const RunErrorEnd& e) {
      detail_ = e.detail;
      return e.code;
    }
  }
  int Replace(const std::string& bytes) { return Replace("MISC\\LOGON1.ANS", bytes); }

  fs::path root_;
  wchar_t previous_[MAX_PATH];
  std::string detail_;
};

// What a replacement leaves beside the target: nothing but the target,
// and the lock file where it rewrote in place.
void ExpectNothingLeft(const fs::path& folder) {
  for (const std::string& name : Names(folder))
    EXPECT_TRUE(name == "LOGON1.ANS" || name == kLockFileName) << "left: " << name;
}

TEST_F(WindowsFileTest, HeldBulletinRewrittenInPlaceWhileTheBbsReadsIt) {
  FakeWindows windows;
  Holder bbs(Target(), FILE_SHARE_READ | FILE_SHARE_WRITE);
  // Mandatory locks: every read the BBS makes while the rewrite writes
  // must go through, whole.
  int reads = 0, failed = 0;
  windows.before_write = [&](intptr_t handle) {
    if (!SameFile(handle, bbs.h)) return;
    std::string seen;
    ++reads;
    if (!bbs.ReadAll(&seen) || seen.empty()) ++failed;
  };
  EXPECT_EQ(Replace(kNew), 0) << detail_;
  EXPECT_EQ(ReadBytes(Target()), kNew);
  std::string through_holder;
  ASSERT_TRUE(bbs.ReadAll(&through_holder));
  EXPECT_EQ(through_holder, kNew);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(failed, 0);
  // The rename was tried a bounded number of times, then given up.
  EXPECT_EQ(windows.renames_tried["LOGON1.ANS"], 20);
  ExpectNothingLeft(root_ / "MISC");
}

TEST_F(WindowsFileTest, BulletinHeldSharingOnlyReadsKeepsItsOldContent) {
  FakeWindows windows;
  Holder bbs(Target(), FILE_SHARE_READ);
  EXPECT_EQ(Replace(kNew), kAccessDenied);
  EXPECT_EQ(ReadBytes(Target()), kOld);
  std::string through_holder;
  ASSERT_TRUE(bbs.ReadAll(&through_holder));
  EXPECT_EQ(through_holder, kOld);
  ExpectNothingLeft(root_ / "MISC");
}

TEST_F(WindowsFileTest, RenameWaitsOutAScanOfTheNewFile) {
  uint64_t before = FileIdOf(Target());
  FakeWindows windows;
  windows.busy_renames = 3;
  EXPECT_EQ(Replace(kNew), 0) << detail_;
  EXPECT_EQ(ReadBytes(Target()), kNew);
  EXPECT_EQ(windows.renames_tried["LOGON1.ANS"], 4);
  // A new file took the old one's place: nothing was written in place.
  EXPECT_NE(FileIdOf(Target()), before);
  EXPECT_EQ(Names(root_ / "MISC"), std::vector<std::string>{"LOGON1.ANS"});
}

TEST_F(WindowsFileTest, PosixRenamesReplaceAHeldBulletin) {
  uint64_t before = FileIdOf(Target());
  FakeWindows windows;
  windows.Hold("LOGON1.ANS", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  windows.posix_renames = true;
  EXPECT_EQ(Replace(kNew), 0) << detail_;
  EXPECT_EQ(ReadBytes(Target()), kNew);
  EXPECT_EQ(windows.renames_tried["LOGON1.ANS"], 1);
  EXPECT_NE(FileIdOf(Target()), before);
}

TEST_F(WindowsFileTest, PathsPast260CharactersTakeTheLongForm) {
  fs::path deep = root_ / "MISC" / std::string(120, 'F') / std::string(120, 'G');
  fs::create_directories(deep);
  FakeWindows windows;
  const std::string dos = "MISC\\" + std::string(120, 'F') + "\\" + std::string(120, 'G') + "\\LOGON1.ANS";
  EXPECT_EQ(Replace(dos, kNew), 0) << detail_;
  EXPECT_EQ(ReadBytes(deep / "LOGON1.ANS"), kNew);
  bool long_form = false;
  for (const std::wstring& path : windows.opened) long_form |= path.starts_with(L"\\\\?\\");
  EXPECT_TRUE(long_form);
}

TEST_F(WindowsFileTest, WriteProtectedVolumeIs150) {
  FakeWindows windows;
  windows.write_protected = true;
  EXPECT_EQ(Replace(kNew), kWriteProtected) << detail_;
  windows.write_protected = false;
  EXPECT_EQ(ReadBytes(Target()), kOld);
}

TEST_F(WindowsFileTest, ReadOnlyAttributeRefusedWhateverWineAllows) {
  SetFileAttributesW(Target().c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Replace(kNew), kAccessDenied);
  SetFileAttributesW(Target().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes(Target()), kOld);
}

TEST_F(WindowsFileTest, RecoveryGoesToLocalAppDataNeverToTemp) {
  FakeWindows windows;
  windows.closed_folder = "MISC";
  EXPECT_EQ(Replace(kNew), 0) << detail_;
  EXPECT_EQ(ReadBytes(Target()), kNew);
  EXPECT_TRUE(fs::is_directory(root_ / "AppData" / "rororido"));
  EXPECT_TRUE(fs::is_empty(root_ / "AppData" / "rororido"));
  EXPECT_TRUE(fs::is_empty(root_ / "Temp"));
}

TEST_F(WindowsFileTest, StateFolderOthersMayWriteIsRefused) {
  FakeWindows windows;
  windows.closed_folder = "MISC";
  windows.folder_sddl = "O:{user}D:(A;OICI;FA;;;{user})(A;OICI;0x2;;;WD)";
  EXPECT_EQ(Replace(kNew), kAccessDenied);
  EXPECT_NE(detail_.find("may be written by others"), std::string::npos) << detail_;
  EXPECT_EQ(ReadBytes(Target()), kOld);
}

TEST_F(WindowsFileTest, ReplacementKeepsTheOldFilesAttributes) {
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  SetFileAttributesW(Target().c_str(), kept);
  if ((GetFileAttributesW(Target().c_str()) & kept) != kept) GTEST_SKIP() << "this volume keeps no attributes";
  uint64_t before = FileIdOf(Target());
  EXPECT_EQ(Replace(kNew), 0) << detail_;
  EXPECT_NE(FileIdOf(Target()), before) << "a new file, not the old one rewritten";
  EXPECT_EQ(GetFileAttributesW(Target().c_str()) & kept, kept);
  // And a file made anew has none of them: the new content's file was
  // never marked hidden itself.
  fs::remove(root_ / "MISC" / "NEW.ANS");
  EXPECT_EQ(Replace("MISC\\NEW.ANS", kNew), 0) << detail_;
  EXPECT_EQ(GetFileAttributesW((root_ / "MISC" / "NEW.ANS").c_str()) & kept, 0u);
}

// taskkill /F ends a run where no handler sees it: the new content's file,
// marked to go at its last close, goes with the process.
TEST_F(WindowsFileTest, KilledRunLeavesOnlyTheOldFile) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=WindowsKilledRun.Child";
  _wputenv_s(L"RORORIDO_KILLED_RUN", root_.c_str());
  STARTUPINFOW startup = {sizeof startup};
  PROCESS_INFORMATION child = {};
  ASSERT_TRUE(CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  _wputenv_s(L"RORORIDO_KILLED_RUN", L"");
  EXPECT_EQ(code, 9u);
  EXPECT_EQ(Names(root_ / "MISC"), std::vector<std::string>{"LOGON1.ANS"});
  EXPECT_EQ(ReadBytes(Target()), kOld);
}

// The run that KilledRunLeavesOnlyTheOldFile kills half way.
TEST(WindowsKilledRun, Child) {
  const wchar_t* folder = _wgetenv(L"RORORIDO_KILLED_RUN");
  if (!folder || !*folder) GTEST_SKIP() << "the killed side of KilledRunLeavesOnlyTheOldFile";
  SetCurrentDirectoryW(folder);
  Replacement r;
  r.Begin("MISC\\LOGON1.ANS", false, std::source_location::current());
  r.Write(kNew, std::source_location::current());
  r.Write(std::string(128 * 1024, 'x'), std::source_location::current());
  TerminateProcess(GetCurrentProcess(), 9);
}

}  // namespace
